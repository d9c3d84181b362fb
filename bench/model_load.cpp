// Model load benchmark: the real click path (Model::loadModel into the real render pane,
// GL upload and the first frame included; needs an X display) beside the floor of a bare
// Assimp read with the same flags plus one copy of its vertices, on generated files. For
// the 3MF the floor is inflating its model part and parsing the XML (libarchive, expat,
// nothing done with the elements), and Assimp's importer on the same file is shown beside.
// Each measurement runs in its own child process so that its peak memory is its own.
//
//   scripts/xrun.sh -- build/bench_model_load [repeats] [part of a case's name]
#include <epoxy/gl.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <archive.h>
#include <archive_entry.h>
#include <expat.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/GeneratedModels.h"
#include "bench/ZipWriting.h"
#include "platform/Platform.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double residentMiB() {
    return platform::workingSetBytes().value_or(0) / (1024.0 * 1024.0);
}

// Process time (user + system) in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Result {
    double seconds = 0;          // to the vertices copied (floor) or to the first frame shown (model)
    double peakMiB = 0;          // peak growth of the resident set during the load
    double keptMiB = 0;          // growth of the resident set that stays after the load
    double redrawMs = 0;         // one frame of the loaded model at the pane's size
    double redrawCpuMs = 0;      // processor time of one such frame, all threads (steadier on a busy machine)
    double idleCpu = 0;          // share of one core used over a second with no input
    double alternateGrowth = 0;  // resident set after 20 alternate loads / after the first pair
    std::uint64_t vertices = 0;
};

// The floor: Assimp's read and one copy of what a viewer needs of each vertex.
Result bareAssimp(const std::string& path, const std::string&) {
    Result result;
    const double before = residentMiB();
    const auto start = std::chrono::steady_clock::now();
    {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
        if (!scene) {
            std::cerr << "bare read failed: " << importer.GetErrorString() << std::endl;
            std::exit(2);
        }
        std::vector<aiVector3D> copy;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh& mesh = *scene->mMeshes[m];
            result.vertices += mesh.mNumVertices;
            copy.insert(copy.end(), mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
            if (mesh.mNormals) copy.insert(copy.end(), mesh.mNormals, mesh.mNormals + mesh.mNumVertices);
        }
        result.seconds = since(start);
        result.peakMiB = peakResidentMiB() - before;
    }
    return result;
}

// The 3MF floor: every entry inflated and each model part's XML parsed, its elements
// only counted.
Result bareInflateAndParse(const std::string& path, const std::string&) {
    Result result;
    const double before = residentMiB();
    const auto start = std::chrono::steady_clock::now();
    archive* reading = archive_read_new();
    archive_read_support_format_zip(reading);
    if (archive_read_open_filename(reading, path.c_str(), 1 << 16) != ARCHIVE_OK) {
        std::cerr << "bare inflate failed: " << archive_error_string(reading) << std::endl;
        std::exit(2);
    }
    archive_entry* entry = nullptr;
    std::vector<char> chunk(1 << 16);
    while (archive_read_next_header(reading, &entry) == ARCHIVE_OK) {
        const std::string name = archive_entry_pathname(entry);
        const bool model = name.size() > 6 && name.compare(name.size() - 6, 6, ".model") == 0;
        XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
        XML_SetUserData(parser, &result.vertices);
        XML_SetStartElementHandler(parser, [](void* elements, const XML_Char*, const XML_Char**) {
            ++*static_cast<std::uint64_t*>(elements);
        });
        for (la_ssize_t got; (got = archive_read_data(reading, chunk.data(), chunk.size())) > 0;)
            if (model) XML_Parse(parser, chunk.data(), int(got), XML_FALSE);
        if (model) XML_Parse(parser, nullptr, 0, XML_TRUE);
        XML_ParserFree(parser);
    }
    archive_read_free(reading);
    result.seconds = since(start);
    result.peakMiB = peakResidentMiB() - before;
    return result;
}

// Loads as the file list's click does (read on a worker thread, shown by the pane's
// timer), then lets the event loop draw the first frame.
void clickAndShow(FLTKObjectViewer& viewer, const std::string& path) {
    viewer.model->loadModelInBackground(path);
    while (viewer.model->isReading()) Fl::wait(1.0);
    Fl::flush();
    viewer.make_current();
    glFinish();  // the frame counts until the driver has drawn it
}

// What the process holds once the pane has been still for a while (the pane lets the
// driver free its last frame's data after a moment without change).
double settledResidentMiB() {
    const auto start = std::chrono::steady_clock::now();
    while (since(start) < 0.5) Fl::wait(0.05);
    return residentMiB();
}

Result viewerLoad(const std::string& path, const std::string& other) {
    Fl_Window window(500, 580, "model load benchmark");
    auto* viewer = new FLTKObjectViewer(0, 0, 500, 580);
    window.end();
    window.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!viewer->isGLInitialized() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
    if (!viewer->isGLInitialized()) {
        std::cerr << "the render pane was never drawn (no display?)" << std::endl;
        std::exit(2);
    }
    Fl::wait(0.1);
    Result result;
    const double before = residentMiB();
    const double peakBefore = peakResidentMiB();
    std::streambuf* console = std::cout.rdbuf(nullptr);  // the missing-normals line
    const auto start = std::chrono::steady_clock::now();
    clickAndShow(*viewer, path);
    result.seconds = since(start);
    result.peakMiB = std::max(peakResidentMiB(), peakBefore) - before;
    result.keptMiB = settledResidentMiB() - before;
    for (const Mesh& mesh : viewer->model->meshes) result.vertices += mesh.vertexCount;
    if (viewer->model->meshes.empty()) {
        std::cout.rdbuf(console);
        std::cerr << "loadModel kept no mesh" << std::endl;
        std::exit(2);
    }

    std::vector<double> frames;
    const double framesCpuStart = cpuSeconds();
    for (int i = 0; i < 9; ++i) {
        camera.orbit(5.0f, 0.0f);
        const auto frameStart = std::chrono::steady_clock::now();
        viewer->redraw();
        Fl::flush();
        viewer->make_current();
        glFinish();
        frames.push_back(since(frameStart) * 1000.0);
    }
    result.redrawCpuMs = (cpuSeconds() - framesCpuStart) * 1000.0 / double(frames.size());
    std::sort(frames.begin(), frames.end());
    result.redrawMs = frames[frames.size() / 2];

    const double cpuStart = cpuSeconds();
    const auto idleStart = std::chrono::steady_clock::now();
    while (since(idleStart) < 1.0) Fl::wait(0.1);
    result.idleCpu = (cpuSeconds() - cpuStart) / since(idleStart);

    if (!other.empty()) {
        clickAndShow(*viewer, other);
        clickAndShow(*viewer, path);
        const double afterFirstPair = settledResidentMiB();
        for (int i = 1; i < 20; ++i) {
            clickAndShow(*viewer, other);
            clickAndShow(*viewer, path);
        }
        result.alternateGrowth = settledResidentMiB() / afterFirstPair;
    }
    std::cout.rdbuf(console);
    return result;
}

// Runs one measurement in a child process and reads its result back through a pipe.
Result inChild(Result (*measure)(const std::string&, const std::string&), const std::string& path,
               const std::string& other) {
    return inChildProcess([&] { return measure(path, other); }, path);
}

// The run with the median time of `repeats`.
Result median(Result (*measure)(const std::string&, const std::string&), const std::string& path,
              const std::string& other, int repeats) {
    std::vector<Result> runs;
    for (int i = 0; i < repeats; ++i) runs.push_back(inChild(measure, path, other));
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

// A peer viewer's redraw of the same file at the pane's size, when f3d is installed:
// it replays a drag of `moves` steps (each turns the camera and renders once) and
// quits, so two runs that differ only in the steps give the time of one frame.
bool haveF3d() {
    return std::system("command -v f3d >/dev/null 2>&1") == 0;
}

double f3dSeconds(const std::string& model, const std::filesystem::path& folder, int moves) {
    const std::string log = (folder / ("f3d-drag" + std::to_string(moves) + ".log")).string();
    {
        std::ofstream out(log);
        out << "# StreamVersion 1.1\nEnterEvent 250 290 0 0 0 0 0\nMouseMoveEvent 250 290 0 0 0 0 0\n"
               "LeftButtonPressEvent 250 290 0 0 0 0 0\n";
        for (int i = 1; i <= moves; ++i) out << "MouseMoveEvent " << 250 + 4 * i << " 290 0 0 0 0 0\n";
        out << "LeftButtonReleaseEvent " << 250 + 4 * moves << " 290 0 0 0 0 0\n";
    }
    // With a reference image named, f3d quits after the replay (the missing image only
    // makes it write its own frame and exit with 1).
    const std::string command = "f3d --dry-run --quiet --resolution=500,580 --interaction-test-play='" + log +
                                "' --ref='" + (folder / "none.png").string() + "' --output='" +
                                (folder / "f3d.png").string() + "' '" + model + "' >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) == -1) return 0;
    return since(start);
}

double f3dRedrawMs(const std::string& model, const std::filesystem::path& folder, int repeats) {
    constexpr int moves = 10;
    std::vector<double> frames;
    for (int i = 0; i < repeats; ++i)
        frames.push_back((f3dSeconds(model, folder, moves) - f3dSeconds(model, folder, 0)) * 1000.0 / moves);
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 2];
}

// The OBJ's surface as a slicer writes a 3MF: one object of shared vertices, placed
// by one build item, its model part deflated.
void writeThreeMf(const std::string& path, std::uint32_t triangles) {
    const std::string objPath = path + ".obj";
    writeObj(objPath, triangles);
    std::string model =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xml:lang=\"en-US\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n <resources>\n  <object id=\"1\" "
        "type=\"model\">\n   <mesh>\n    <vertices>\n";
    std::string faces = "    </vertices>\n    <triangles>\n";
    std::ifstream obj(objPath);
    char kind = 0;
    float x = 0, y = 0, z = 0;
    unsigned a = 0, b = 0, c = 0;
    char line[128];
    for (std::string text; std::getline(obj, text);) {
        if (std::sscanf(text.c_str(), "v %g %g %g", &x, &y, &z) == 3 && text[0] == 'v') {
            std::snprintf(line, sizeof line, "     <vertex x=\"%g\" y=\"%g\" z=\"%g\"/>\n", x, y, z);
            model += line;
        } else if (std::sscanf(text.c_str(), "%c %u %u %u", &kind, &a, &b, &c) == 4 && kind == 'f') {
            std::snprintf(line, sizeof line, "     <triangle v1=\"%u\" v2=\"%u\" v3=\"%u\"/>\n", a - 1, b - 1, c - 1);
            faces += line;
        }
    }
    std::filesystem::remove(objPath);
    model += faces +
             "    </triangles>\n   </mesh>\n  </object>\n </resources>\n <build>\n  <item objectid=\"1\"/>\n"
             " </build>\n</model>\n";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"model\" "
         "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
         "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>"},
        {"3D/3dmodel.model", model},
    };
    writeDeflatedZip(path, entries);
}

enum class Kind { BinaryStl, AsciiStl, Obj, FlatObj, ThreeMf };

void writeModel(Kind kind, const std::string& path, std::uint32_t triangles) {
    if (kind == Kind::BinaryStl) writeStl(path, triangles);
    if (kind == Kind::AsciiStl) writeAsciiStl(path, triangles);
    if (kind == Kind::Obj) writeSmoothObj(path, triangles);
    if (kind == Kind::FlatObj) writeObj(path, triangles);
    if (kind == Kind::ThreeMf) writeThreeMf(path, triangles);
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto folder = std::filesystem::temp_directory_path() / ("dravenmoss-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    struct Case {
        std::string name;
        std::string file;
        std::uint32_t triangles;
        Kind kind;
    };
    const Case cases[] = {{"binary STL, 100k", "surface100k.stl", 100000, Kind::BinaryStl},
                          {"binary STL, 1M", "surface1m.stl", 1000000, Kind::BinaryStl},
                          {"binary STL, 5M", "surface5m.stl", 5000000, Kind::BinaryStl},
                          {"ASCII STL, 1M", "ascii1m.stl", 1000000, Kind::AsciiStl},
                          // As exporters write them: shared vertices with their normals.
                          {"OBJ, 1M", "surface1m.obj", 1000000, Kind::Obj},
                          // Without normals each face's corners take its own flat normal,
                          // so no corner is shared: the most a 1M OBJ costs.
                          {"OBJ flat, 1M", "flat1m.obj", 1000000, Kind::FlatObj},
                          {"3MF, 1M", "surface1m.3mf", 1000000, Kind::ThreeMf}};
    // The second model of the alternating loads.
    const std::string other = (folder / "other100k.stl").string();
    writeStl(other, 100000);

    const bool peer = haveF3d();
    std::printf("%-17s %8s %7s %7s %6s %8s %8s %8s %8s %8s %7s %7s %7s %6s %6s\n", "file", "file MiB", "floor s",
                "model s", "ratio", "floor pk", "model pk", "kept", "kept/fi", "redr ms", "cpu ms", "f3d ms", "idle",
                "alt", "ok");
    bool withinTarget = true;
    const std::string only = argc > 2 ? argv[2] : "";  // a part of the names of the cases to run
    for (const Case& c : cases) {
        if (c.name.find(only) == std::string::npos) continue;
        const std::string path = (folder / c.file).string();
        writeModel(c.kind, path, c.triangles);
        const double fileMiB = platform::fileSize(path).value_or(0) / (1024.0 * 1024.0);
        const bool package = c.kind == Kind::ThreeMf;
        const Result floor = median(package ? bareInflateAndParse : bareAssimp, path, "", repeats);
        // What the 3MF cost through the importer before it was read directly.
        const Result importer = package ? median(bareAssimp, path, "", repeats) : floor;
        const Result model = median(viewerLoad, path, c.triangles == 1000000 ? other : "", repeats);
        const double ratio = model.seconds / floor.seconds;
        const double peerMs = peer ? f3dRedrawMs(path, folder, repeats) : 0.0;
        // Targets: first frame within 1.5x the floor for the 1M binary STL and the 1M 3MF
        // (the others' ratios are shown beside them); kept within 3x the file (for the
        // packed 3MF: within what the importer's read peaks at); peak within the floor's
        // (the importer's) peak plus what is kept; a redraw no slower than the peer's (125 ms
        // without it); idle under 3 % of a core; alternating loads within 10 % of the first pair.
        const bool clickTarget = c.name == "binary STL, 1M" || c.name == "3MF, 1M";
        const bool ok = (!clickTarget || ratio <= 1.5) && model.keptMiB <= (package ? importer.peakMiB : 3 * fileMiB) &&
                        model.redrawMs <= (peerMs > 0 ? peerMs : 125.0) &&
                        model.peakMiB <= importer.peakMiB + model.keptMiB && model.idleCpu < 0.03 &&
                        (model.alternateGrowth == 0 || model.alternateGrowth <= 1.1);
        withinTarget = withinTarget && ok;
        std::printf("%-17s %8.1f %7.3f %7.3f %5.2fx %8.1f %8.1f %8.1f %7.2fx %8.1f %7.1f %7.1f %6.1f%% %6.3f %6s\n",
                    c.name.c_str(), fileMiB, floor.seconds, model.seconds, ratio, floor.peakMiB, model.peakMiB,
                    model.keptMiB, model.keptMiB / fileMiB, model.redrawMs, model.redrawCpuMs, peerMs,
                    model.idleCpu * 100, model.alternateGrowth, ok ? "yes" : "NO");
        if (package)
            std::printf("%-17s Assimp's importer on the same file: %.3f s (%.2fx ours), peak %.1f MiB\n", "",
                        importer.seconds, importer.seconds / model.seconds, importer.peakMiB);
        std::filesystem::remove(path);
    }
    std::printf(
        "floor = bare Assimp read + one copy of positions and normals (for the 3MF: its parts\n"
        "inflated and their XML parsed); model = click to first frame\n"
        "(its target, 1.5x the floor, is the 1M binary STL's and the 1M 3MF's);\n"
        "pk = peak growth of the resident set during the load (MiB); kept = growth that stays\n"
        "once the pane has been still for half a second;\n"
        "redr = one frame at the pane's size; cpu = processor time of such a frame, all threads;\n"
        "f3d = the peer viewer's frame of the same file at the same size (0: f3d not installed; the\n"
        "target is f3d-class, about 125 ms on llvmpipe);\n"
        "idle = share of a core with no input; alt = resident set\n"
        "after 20 alternate loads of this file and a 100k STL over that after the first pair\n");
    std::printf("targets: %s\n", withinTarget ? "met" : "NOT all met");
    std::filesystem::remove_all(folder);
    return 0;
}
