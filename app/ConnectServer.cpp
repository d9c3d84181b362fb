#include "app/ConnectServer.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Window.H>

#include "app/RecentMenu.h"
#include "app/SelectDatabase.h"
#include "catalogue/PgConnection.h"
#include "core/Console.h"
#include "session/Prompts.h"
#include "session/Session.h"
#include "ui/AppState.h"

namespace {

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

// Opens the server's catalogue in place of the one in use and lists it under
// "File/Recent Catalogues"; a refusal is alerted (unless it only wants a
// password and wantedPassword is given) and changes nothing.
bool connectTo(const std::string& conninfo, std::string password, bool* wantedPassword) {
    console::out("Catalogue server: " + scrubSecrets(conninfo, conninfo, password));
    if (!session().openServer(conninfo, std::move(password), wantedPassword)) return false;
    showOpenedCatalogue(databaseName);
    rememberCatalogue({RecentCatalogue::Kind::Server, withoutPassword(conninfo)});
    return true;
}

}  // namespace

bool askForServer(std::string& conninfo, std::string& password) {
    Fl_Window window(480, 175, "Connect to Catalogue Server");
    Fl_Input connection(110, 15, 355, 25, "Connection:");
    connection.tooltip(
        "A URI (postgresql://user@host:port/dbname?sslmode=require) or key=value text "
        "(host= port= dbname= user= sslmode=)");
    // The text asked about (a remembered server's), else the one typed last.
    connection.value((conninfo.empty() ? lastConninfo() : conninfo).c_str());
    Fl_Secret_Input secret(110, 50, 355, 25, "Password:");
    secret.tooltip("Used for this connection only and never saved; leave it empty to use the password file");
    Fl_Box hint(110, 78, 355, 40,
                "For example: host=files.example dbname=models user=ann\n"
                "A password belongs in its own field; none is stored.");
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
    lastConninfo() = withoutPassword(conninfo);
    return true;
}

void connectServerCallback(Fl_Widget*, void*) {
    std::string conninfo;
    std::string password;
    if (!prompts().password(conninfo, password)) return;
    connectTo(conninfo, std::move(password), nullptr);
}

bool connectRecentServer(const std::string& conninfo) {
    bool wantedPassword = false;
    if (connectTo(conninfo, "", &wantedPassword)) return true;
    if (!wantedPassword) return false;
    // A remembered server that only wants its password asks for it, the text filled in.
    std::string typed = conninfo;
    std::string password;
    if (!prompts().password(typed, password)) return false;
    return connectTo(typed, std::move(password), nullptr);
}
