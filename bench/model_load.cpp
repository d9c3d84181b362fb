// Model load benchmark: Model::loadModel into the real render pane (GL upload included,
// needs an X display) against a bare Assimp read with the same flags, on generated files.
// Each measurement runs in its own child process so that its peak memory is its own.
//
//   scripts/xrun.sh -- build/bench_model_load [repeats]
#include <epoxy/gl.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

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

#include "platform/Platform.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

struct Result {
    double seconds = 0;
    double peakMiB = 0;    // peak resident set of the whole child process
    double growthMiB = 0;  // peak minus the resident set just before the load
    std::uint64_t vertices = 0;
};

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double residentMiB() {
    return platform::workingSetBytes().value_or(0) / (1024.0 * 1024.0);
}

// A wavy surface of about `triangles` triangles, written as a binary STL.
void writeStl(const std::string& path, std::uint32_t triangles) {
    std::ofstream out(path, std::ios::binary);
    char header[80] = "benchmark surface";
    out.write(header, sizeof header);
    out.write(reinterpret_cast<const char*>(&triangles), 4);
    const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(triangles / 2.0)));
    auto height = [](float x, float y) { return 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f); };
    std::uint32_t written = 0;
    for (std::uint32_t row = 0; row < side && written < triangles; ++row) {
        for (std::uint32_t col = 0; col < side && written < triangles; ++col) {
            const float x0 = float(col), x1 = float(col + 1), y0 = float(row), y1 = float(row + 1);
            const float quad[2][9] = {{x0, y0, height(x0, y0), x1, y0, height(x1, y0), x1, y1, height(x1, y1)},
                                      {x0, y0, height(x0, y0), x1, y1, height(x1, y1), x0, y1, height(x0, y1)}};
            for (int t = 0; t < 2 && written < triangles; ++t, ++written) {
                const float normal[3] = {0, 0, 1};
                const std::uint16_t attributes = 0;
                out.write(reinterpret_cast<const char*>(normal), sizeof normal);
                out.write(reinterpret_cast<const char*>(quad[t]), sizeof quad[t]);
                out.write(reinterpret_cast<const char*>(&attributes), 2);
            }
        }
    }
}

// The same kind of surface as an OBJ with shared corners and no normals.
void writeObj(const std::string& path, std::uint32_t triangles) {
    std::ofstream out(path);
    const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(triangles / 2.0)));
    char line[96];
    for (std::uint32_t row = 0; row <= side; ++row) {
        for (std::uint32_t col = 0; col <= side; ++col) {
            const float x = float(col), y = float(row);
            std::snprintf(line, sizeof line, "v %g %g %g\n", x, y, 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f));
            out << line;
        }
    }
    std::uint32_t written = 0;
    for (std::uint32_t row = 0; row < side && written < triangles; ++row) {
        for (std::uint32_t col = 0; col < side && written < triangles; ++col) {
            const std::uint32_t a = row * (side + 1) + col + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            std::snprintf(line, sizeof line, "f %u %u %u\n", a, b, c);
            out << line;
            if (++written < triangles) {
                std::snprintf(line, sizeof line, "f %u %u %u\n", a, c, d);
                out << line;
                ++written;
            }
        }
    }
}

Result bareAssimp(const std::string& path) {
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
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) result.vertices += scene->mMeshes[m]->mNumVertices;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = peakResidentMiB();
    result.growthMiB = result.peakMiB - before;
    return result;
}

Result viewerLoad(const std::string& path) {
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
    Result result;
    const double before = residentMiB();
    std::streambuf* console = std::cout.rdbuf(nullptr);  // the missing-normals line, once per run
    const auto start = std::chrono::steady_clock::now();
    viewer->model->loadModel(path);
    glFinish();  // the upload counts until the driver holds the data
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout.rdbuf(console);
    result.peakMiB = peakResidentMiB();
    result.growthMiB = result.peakMiB - before;
    for (const Mesh& mesh : viewer->model->meshes) result.vertices += mesh.vertexCount;
    if (viewer->model->meshes.empty()) {
        std::cerr << "loadModel kept no mesh" << std::endl;
        std::exit(2);
    }
    return result;
}

// Runs one measurement in a child process and reads its result back through a pipe.
Result inChild(Result (*measure)(const std::string&), const std::string& path) {
    int channel[2];
    if (pipe(channel) != 0) std::exit(2);
    std::cout.flush();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Result result = measure(path);
        if (write(channel[1], &result, sizeof result) != sizeof result) _exit(3);
        _exit(0);
    }
    close(channel[1]);
    Result result;
    const bool complete = read(channel[0], &result, sizeof result) == sizeof result;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "measurement failed for " << path << std::endl;
        std::exit(2);
    }
    return result;
}

// The run with the median time of `repeats`.
Result median(Result (*measure)(const std::string&), const std::string& path, int repeats) {
    std::vector<Result> runs;
    for (int i = 0; i < repeats; ++i) runs.push_back(inChild(measure, path));
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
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
        bool obj;
    };
    const Case cases[] = {{"binary STL, 100k triangles", "surface100k.stl", 100000, false},
                          {"binary STL, 1M triangles", "surface1m.stl", 1000000, false},
                          {"OBJ, 1M triangles", "surface1m.obj", 1000000, true}};

    std::printf("%-28s %10s %9s %9s %10s %10s %9s %9s %9s\n", "file", "vertices", "bare s", "model s", "ratio",
                "bare MiB", "model MiB", "growth", "list MiB");
    bool withinTarget = true;
    for (const Case& c : cases) {
        const std::string path = (folder / c.file).string();
        if (c.obj) {
            writeObj(path, c.triangles);
        } else {
            writeStl(path, c.triangles);
        }
        const Result bare = median(bareAssimp, path, repeats);
        const Result model = median(viewerLoad, path, repeats);
        const double ratio = model.seconds / bare.seconds;
        withinTarget = withinTarget && ratio <= 1.5;
        const double listMiB = model.vertices * sizeof(Vertex) / (1024.0 * 1024.0);
        std::printf("%-28s %10llu %9.3f %9.3f %9.2fx %10.1f %9.1f %9.1f %9.1f\n", c.name.c_str(),
                    static_cast<unsigned long long>(model.vertices), bare.seconds, model.seconds, ratio, bare.peakMiB,
                    model.peakMiB, model.growthMiB - bare.growthMiB, listMiB);
    }
    std::printf(
        "peak = whole-process peak resident set; growth = the load's peak growth beyond bare Assimp's;\n"
        "list = one vertex list (the mesh's; the GL driver holds one more, so growth near 2 x list\n"
        "means no further copy)\n");
    std::printf("target (model at most 1.5x bare Assimp): %s\n", withinTarget ? "met" : "NOT met");
    std::filesystem::remove_all(folder);
    return 0;
}
