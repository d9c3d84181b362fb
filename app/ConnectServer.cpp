#include "app/ConnectServer.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Window.H>

#include <memory>

#include "app/RecentMenu.h"
#include "app/SelectDatabase.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/PgConnection.h"
#include "catalogue/PgStore.h"
#include "core/Console.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"

namespace {

ServerDialog& serverDialog() {
    static ServerDialog dialog = askForServer;
    return dialog;
}

ServerAlert& serverAlert() {
    static ServerAlert alert = alertInWindow;
    return alert;
}

// The last connection text (never its password), offered again next time.
std::string& lastConninfo() {
    static std::string text;
    return text;
}

struct DialogAnswer {
    Fl_Window* window;
    bool connect = false;
};

void answerCallback(Fl_Widget*, void* data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    answer->connect = true;
    answer->window->hide();
}

void cancelCallback(Fl_Widget*, void* data) {
    static_cast<DialogAnswer*>(data)->window->hide();
}

// Opens the server's catalogue in place of the one in use; a refusal is shown
// (unless it only wants a password and alertWanted is false) and changes nothing.
bool connectTo(const std::string& conninfo, std::string password, bool alertWanted, bool& wantedPassword);

}  // namespace

void setServerDialog(ServerDialog dialog) {
    serverDialog() = dialog ? std::move(dialog) : ServerDialog(askForServer);
}

void setServerAlert(ServerAlert alert) {
    serverAlert() = alert ? std::move(alert) : ServerAlert(alertInWindow);
}

bool askForServer(std::string& conninfo, std::string& password) {
    Fl_Window window(480, 175, "Connect to Catalogue Server");
    Fl_Input connection(110, 15, 355, 25, "Connection:");
    connection.tooltip(
        "A URI (postgresql://user@host:port/dbname?sslmode=require) or key=value text "
        "(host= port= dbname= user= sslmode=)");
    connection.value(lastConninfo().c_str());
    Fl_Secret_Input secret(110, 50, 355, 25, "Password:");
    secret.tooltip("Used for this connection only and never saved; leave it empty to use the password file");
    Fl_Box hint(110, 78, 355, 40,
                "For example: host=files.example dbname=models user=ann\n"
                "The password is not stored anywhere.");
    hint.labelsize(11);
    hint.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
    Fl_Return_Button connect(270, 135, 95, 25, "Connect");
    Fl_Button cancel(370, 135, 95, 25, "Cancel");
    window.end();

    DialogAnswer answer{&window};
    connect.callback(answerCallback, &answer);
    cancel.callback(cancelCallback, &answer);
    window.callback(cancelCallback, &answer);
    window.set_modal();
    window.show();
    while (window.shown()) Fl::wait();
    if (!answer.connect) return false;
    conninfo = connection.value();
    password = secret.value();
    lastConninfo() = conninfo;
    return true;
}

void connectServerCallback(Fl_Widget*, void*) {
    std::string conninfo;
    std::string password;
    if (!serverDialog()(conninfo, password)) return;
    bool wantedPassword = false;
    connectTo(conninfo, std::move(password), true, wantedPassword);
}

bool connectRecentServer(const std::string& conninfo) {
    bool wantedPassword = false;
    if (connectTo(conninfo, "", false, wantedPassword)) return true;
    std::string typed = conninfo;
    std::string password;
    lastConninfo() = conninfo;
    if (!wantedPassword || !serverDialog()(typed, password)) return false;
    return connectTo(typed, std::move(password), true, wantedPassword);
}

namespace {

bool connectTo(const std::string& conninfo, std::string password, bool alertWanted, bool& wantedPassword) {
    console::out("Catalogue server: " + scrubSecrets(conninfo, conninfo, password));

    // The catalogue in use is replaced only once the server's is open.
    auto store = std::make_unique<PgStore>();
    store->setPassword(std::move(password));
    password.clear();
    if (store->openOrCreate(conninfo) != kCatalogueDone) {
        wantedPassword = store->lastOpenWantedPassword();
        // A remembered server that only wants its password asks for it instead.
        if (alertWanted || !wantedPassword) serverAlert()(store->lastOpenFailure().c_str());
        return false;
    }
    store->onReadFailure([](const std::string& words) { serverAlert()(words.c_str()); });
    const std::string name = store->displayName();
    databaseCalls->useStore(std::move(store));
    databasePath = scrubSecrets(conninfo, conninfo, "");
    showOpenedCatalogue(name);
    rememberCatalogue({RecentCatalogue::Kind::Server, conninfoWithoutPassword(conninfo)});
    return true;
}

}  // namespace
