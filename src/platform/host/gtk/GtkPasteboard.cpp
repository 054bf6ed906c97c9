#include "platform/host/gtk/GtkPasteboard.h"

#include "platform/appkit/UriList.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace host::gtk {

namespace {

enum TargetKind : guint { TextTarget = 1, RtfTarget, UriListTarget };

const char* const kRtfTargets[] = { "text/rtf", "application/rtf" };

// What the clipboard serves while this process owns it.
struct OfferedContents {
    appkit::PasteboardContents contents;
    std::string uriList;
};

void serveTarget(GtkClipboard*, GtkSelectionData* selection, guint kind, gpointer data)
{
    const auto* offered = static_cast<const OfferedContents*>(data);
    const auto setBytes = [selection](const std::string& bytes) {
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, reinterpret_cast<const guchar*>(bytes.data()),
                               int(bytes.size()));
    };
    switch (kind) {
    case TextTarget:
        // Converts to the requested text target (Latin-1 for STRING, and so on).
        gtk_selection_data_set_text(selection, offered->contents.string->data(), int(offered->contents.string->size()));
        break;
    case RtfTarget:
        setBytes(*offered->contents.rtf);
        break;
    case UriListTarget:
        setBytes(offered->uriList);
        break;
    }
}

void releaseContents(GtkClipboard*, gpointer data) { delete static_cast<OfferedContents*>(data); }

// Latin-1, as the X STRING target holds text, to UTF-8.
std::string utf8FromLatin1(const std::string& bytes)
{
    std::string out;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            out += char(byte);
        } else {
            out += char(0xC0 | (byte >> 6));
            out += char(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// MIME text targets carry CR LF line ends; the rest of the program (and GTK's own reading) has LF.
std::string withLineFeeds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

class ClipboardPasteboard : public appkit::PasteboardBackend {
public:
    void writeContents(const appkit::PasteboardContents& contents) override
    {
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        if (contents.string)
            gtk_target_list_add_text_targets(list, TextTarget);
        if (contents.rtf)
            for (const char* target : kRtfTargets)
                gtk_target_list_add(list, gdk_atom_intern_static_string(target), 0, RtfTarget);
        if (contents.filenames)
            gtk_target_list_add_uri_targets(list, UriListTarget);
        int count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        if (count == 0) {
            // Nothing to offer: drop our own offer, and another program's too, as a clear does.
            // The clear is stamped with the time of the event being handled, as GTK stamps the
            // offer that usually follows it in the same event: the X server ignores an ownership
            // change older than the last one, so a clear at the server's current time would make
            // the following offer (stamped with the older click) lost.
            gtk_clipboard_clear(clipboard());
            gtk_selection_owner_set_for_display(gdk_display_get_default(), nullptr, GDK_SELECTION_CLIPBOARD, gtk_get_current_event_time());
            gdk_display_flush(gdk_display_get_default()); // other programs see the clear at once
            return;
        }

        auto* offered = new OfferedContents { contents, contents.filenames ? appkit::uriListFromFiles(*contents.filenames) : std::string() };
        // The clipboard owns `offered` from here and releases it when its contents are replaced.
        if (!gtk_clipboard_set_with_data(clipboard(), targets, guint(count), serveTarget, releaseContents, offered))
            delete offered;
        gtk_target_table_free(targets, count);
    }

    std::optional<std::string> readString() override
    {
        std::optional<Fetched> fetched = fetch({ "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING" });
        if (!fetched)
            return std::nullopt;
        std::string text = fetched->target == "STRING" ? utf8FromLatin1(fetched->bytes) : std::move(fetched->bytes);
        if (fetched->target.starts_with("text/plain"))
            text = withLineFeeds(text);
        // Some programs count the C string's terminator in the data.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }

    std::optional<std::string> readRTF() override
    {
        std::optional<Fetched> fetched = fetch({ kRtfTargets[0], kRtfTargets[1] });
        return fetched ? std::optional(std::move(fetched->bytes)) : std::nullopt;
    }

    std::optional<std::vector<std::filesystem::path>> readFilenames() override
    {
        std::optional<Fetched> fetched = fetch({ "text/uri-list" });
        if (!fetched)
            return std::nullopt;
        return appkit::filesFromUriList(fetched->bytes);
    }

private:
    struct Fetched {
        std::string target;
        std::string bytes;
    };

    static GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

    // The bytes of the first of `preferred` that the clipboard offers.
    static std::optional<Fetched> fetch(std::initializer_list<const char*> preferred)
    {
        GdkAtom* offered = nullptr;
        int offeredCount = 0;
        if (!gtk_clipboard_wait_for_targets(clipboard(), &offered, &offeredCount))
            return std::nullopt;
        GdkAtom chosen = GDK_NONE;
        const char* chosenName = nullptr;
        for (const char* name : preferred) {
            GdkAtom atom = gdk_atom_intern(name, FALSE);
            for (int i = 0; i < offeredCount && chosen == GDK_NONE; ++i) {
                if (offered[i] == atom) {
                    chosen = atom;
                    chosenName = name;
                }
            }
            if (chosen != GDK_NONE)
                break;
        }
        g_free(offered);
        if (chosen == GDK_NONE)
            return std::nullopt;
        GtkSelectionData* selection = gtk_clipboard_wait_for_contents(clipboard(), chosen);
        if (!selection)
            return std::nullopt;
        std::optional<Fetched> fetched;
        int length = gtk_selection_data_get_length(selection);
        if (length >= 0) {
            const guchar* data = gtk_selection_data_get_data(selection);
            fetched = Fetched { chosenName, std::string(reinterpret_cast<const char*>(data), size_t(length)) };
        }
        gtk_selection_data_free(selection);
        return fetched;
    }
};

} // namespace

std::unique_ptr<appkit::PasteboardBackend> makeClipboardPasteboard() { return std::make_unique<ClipboardPasteboard>(); }

} // namespace host::gtk
