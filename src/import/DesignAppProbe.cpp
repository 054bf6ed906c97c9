/*
 * Finds a Python interpreter that can import psd_tools and the newest recently used ".psd" file,
 * and reports both as a DesignAppState. probe calls findInterpreter first and reads the
 * recent-files list only when an interpreter was found. The mutex guards the kept interpreter and
 * the try counter, which concurrent probes share; the interpreter list and the file path are set
 * at construction and only read here.
 */
#include "import/DesignAppProbe.h"

#include "platform/foundation/FileManager.h"

#include <glib.h>

#include <memory>

namespace import {

namespace fs = std::filesystem;

std::vector<std::string> PhotoshopExporterProbe::defaultInterpreters()
{
    std::vector<std::string> interpreters;
    if (gchar* onPath = g_find_program_in_path("python3")) {
        interpreters.emplace_back(onPath);
        g_free(onPath);
    }
    // The fallback is added once: when PATH already gives /usr/bin/python3 the list has one entry,
    // and when it gives /usr/local/bin/python3 it has two, that one first.
    if (interpreters.empty() || interpreters.front() != "/usr/bin/python3")
        interpreters.emplace_back("/usr/bin/python3");
    return interpreters;
}

fs::path PhotoshopExporterProbe::defaultRecentFilesPath()
{
    return fs::path(g_get_user_data_dir()) / "recently-used.xbel";
}

int PhotoshopExporterProbe::interpretersTried() const
{
    std::lock_guard lock(m_mutex);
    return m_tried;
}

std::optional<std::string> PhotoshopExporterProbe::findInterpreter() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_found && g_file_test(m_found->c_str(), G_FILE_TEST_IS_EXECUTABLE))
            return m_found;
        m_found.reset();
    }
    for (const std::string& interpreter : m_interpreters) {
        {
            // The lock covers the counter alone and is released before the child runs, so a slow
            // import does not hold up interpretersTried or another probe.
            std::lock_guard lock(m_mutex);
            ++m_tried;
        }
        gchar* argv[] = { const_cast<gchar*>(interpreter.c_str()), const_cast<gchar*>("-c"), const_cast<gchar*>("import psd_tools"), nullptr };
        gint status = -1;
        GError* error = nullptr;
        const auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (g_spawn_sync(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, &error)) {
            // True from g_spawn_sync only means the child was started and waited for. A failed
            // import shows in its exit status, and the loop then goes on to the next interpreter.
            if (g_spawn_check_wait_status(status, nullptr)) {
                std::lock_guard lock(m_mutex);
                m_found = interpreter;
                return interpreter;
            }
        } else {
            g_error_free(error);
        }
    }
    return std::nullopt;
}

std::optional<DesignDocumentInfo> PhotoshopExporterProbe::newestRecentDocument() const
{
    // GLib's bookmark-file reader parses the same file as GTK's recent manager, but unlike the
    // manager it may be used from a worker thread. The file is read here rather than by GLib,
    // which would wait for a writer when a named pipe stands in its place.
    std::optional<std::string> text = foundation::FileManager::readFile(m_recentFiles);
    if (!text)
        return std::nullopt;
    std::unique_ptr<GBookmarkFile, decltype(&g_bookmark_file_free)> bookmarks(g_bookmark_file_new(), g_bookmark_file_free);
    if (!g_bookmark_file_load_from_data(bookmarks.get(), text->data(), text->size(), nullptr))
        return std::nullopt;
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(bookmarks.get(), &count);
    std::optional<DesignDocumentInfo> newest;
    gint64 newestTime = G_MININT64;
    for (gsize i = 0; i < count; ++i) {
        gchar* path = g_filename_from_uri(uris[i], nullptr, nullptr);
        if (!path)
            continue;
        const fs::path file(path);
        g_free(path);
        std::string extension = file.extension().string();
        for (char& c : extension)
            c = static_cast<char>(g_ascii_tolower(c));
        std::error_code error;
        if (extension != ".psd" || !fs::is_regular_file(file, error))
            continue;
        gint64 time = G_MININT64;
        // The latest of the three stamps counts, in microseconds: 1700000000 s and 250 µs become
        // 1700000000000250. The bookmark file owns the stamps, so they are not freed.
        for (auto* read : { &g_bookmark_file_get_modified_date_time, &g_bookmark_file_get_visited_date_time, &g_bookmark_file_get_added_date_time })
            if (GDateTime* stamp = read(bookmarks.get(), uris[i], nullptr))
                time = std::max(time, g_date_time_to_unix(stamp) * G_USEC_PER_SEC + g_date_time_get_microsecond(stamp));
        // A file without stamps keeps G_MININT64, which is not greater than newestTime, so only
        // the !newest test can let it in. On equal times the earlier entry stays.
        if (!newest || time > newestTime) {
            newest = DesignDocumentInfo { file.filename().string(), file.string() };
            newestTime = time;
        }
    }
    g_strfreev(uris);
    return newest;
}

DesignAppState PhotoshopExporterProbe::probe(const std::string&)
{
    DesignAppState state;
    const std::optional<std::string> interpreter = findInterpreter();
    if (!interpreter)
        return state;
    state.running = true;
    state.interpreter = *interpreter;
    state.frontDocument = newestRecentDocument();
    return state;
}

} // namespace import
