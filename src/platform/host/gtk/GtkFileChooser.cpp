/*
 * Shows appkit's file panels as GTK file chooser dialogs. The presenter registered at the end
 * creates one session per panel, which builds its dialog from the options and holds a reference to
 * itself while it runs, so the panel survives a caller that drops its pointer. A response either
 * leaves the dialog open, when no usable name came of it, or ends the session: the dialog is
 * hidden, the completion gets the path or nothing, and the main loop later releases that
 * reference.
 */
#include "platform/appkit/FilePanel.h"
#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/GtkHost.h"

#include <gtk/gtk.h>

namespace host::gtk {

namespace {

// One running chooser. It ends once: with the confirmed choice or cancelled.
class FileChooserSession final : public appkit::FilePanelSession {
public:
    FileChooserSession(appkit::Window* parent, const appkit::FilePanelOptions& options, appkit::FilePanelHooks hooks,
                       appkit::FilePanelCompletion completion)
        : m_options(options)
        , m_hooks(std::move(hooks))
        , m_completion(std::move(completion))
    {
        bool save = options.mode == appkit::FilePanelOptions::Mode::Save;
        bool openFile = options.mode == appkit::FilePanelOptions::Mode::OpenFile;
        GtkWidget* parentWidget = parent ? gtkWindowFor(*parent) : nullptr;
        std::string accept = options.prompt.empty() ? (save ? "_Save" : "_Open") : options.prompt;
        // A mode other than Save and OpenFile picks a folder.
        const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE : openFile ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        m_dialog = gtk_file_chooser_dialog_new(options.title.empty() ? (save ? "Save Project" : "Open Project") : options.title.c_str(),
                                               parentWidget ? GTK_WINDOW(parentWidget) : nullptr, action, "_Cancel",
                                               GTK_RESPONSE_CANCEL, accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
        // A reference of our own keeps `m_dialog` valid for the destructor even when GTK has
        // destroyed the dialog before, for example together with its parent window.
        g_object_ref_sink(m_dialog);
        gtk_window_set_modal(GTK_WINDOW(m_dialog), TRUE);
        if (parentWidget)
            gtk_window_set_destroy_with_parent(GTK_WINDOW(m_dialog), TRUE);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(m_dialog);
        // Our own hook confirms names; GTK's overwrite question would ask about folders.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
        if (options.directory)
            gtk_file_chooser_set_current_folder(chooser, options.directory->c_str());
        // "Logo" with the type "psd" is proposed as "Logo.psd"; a name that already ends in ".psd"
        // stays as it is.
        if (save && !options.proposedName.empty()) {
            std::string name = options.proposedName;
            if (!options.allowedFileType.empty() && !g_str_has_suffix(name.c_str(), ("." + options.allowedFileType).c_str()))
                name += "." + options.allowedFileType;
            gtk_file_chooser_set_current_name(chooser, name.c_str());
        }
        if (openFile && !options.allowedFileType.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            const std::string pattern = "*." + options.allowedFileType;
            gtk_file_filter_set_name(filter, pattern.c_str());
            gtk_file_filter_add_pattern(filter, pattern.c_str());
            gchar* upper = g_ascii_strup(pattern.c_str(), -1); // "*.PSD" as well
            gtk_file_filter_add_pattern(filter, upper);
            g_free(upper);
            gtk_file_chooser_add_filter(chooser, filter);
        }
        if (m_hooks.shouldEnable) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, "Projects");
            // Entries without a local file name cannot be put to the hook and stay visible. The
            // filter holds a bare pointer to the session, which therefore has to live as long as
            // the dialog uses it.
            gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
                auto* self = static_cast<FileChooserSession*>(data);
                return !info->filename || self->m_hooks.shouldEnable(info->filename);
            }, this, nullptr);
            gtk_file_chooser_add_filter(chooser, filter);
        }
        m_accessory = gtk_label_new("");
        gtk_label_set_line_wrap(GTK_LABEL(m_accessory), TRUE);
        gtk_label_set_xalign(GTK_LABEL(m_accessory), 0);
        gtk_file_chooser_set_extra_widget(chooser, m_accessory);
        g_signal_connect(m_dialog, "response", G_CALLBACK(onResponse), this);
    }

    ~FileChooserSession() override
    {
        if (m_dialog) {
            // Disconnected first, so that no response can reach a session that is being destroyed.
            g_signal_handlers_disconnect_by_data(m_dialog, this);
            gtk_widget_destroy(m_dialog);
            g_object_unref(m_dialog);
        }
    }

    // Takes the pointer that owns this session, which the constructor cannot have yet. Until
    // onResponse gives it up, the session keeps itself alive and isRunning answers true.
    void start(std::shared_ptr<FileChooserSession> self)
    {
        m_self = std::move(self);
        gtk_widget_show(m_dialog);
        gtk_window_present(GTK_WINDOW(m_dialog));
    }

    void setAccessoryText(const std::string& text) override
    {
        gtk_label_set_text(GTK_LABEL(m_accessory), text.c_str());
        // An empty label is hidden so that it takes no room in the dialog.
        gtk_widget_set_visible(m_accessory, !text.empty());
    }
    bool isRunning() const override { return static_cast<bool>(m_self); }

private:
    static void onResponse(GtkDialog*, gint response, FileChooserSession* self)
    {
        std::optional<std::filesystem::path> chosen;
        // Any other response, such as Cancel or closing the window, leaves `chosen` empty, and the
        // completion receives that as no choice.
        if (response == GTK_RESPONSE_ACCEPT) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(self->m_dialog);
            gchar* file = gtk_file_chooser_get_filename(chooser);
            if (file) {
                chosen = std::filesystem::path(file);
                g_free(file);
            }
            if (chosen && self->m_options.mode == appkit::FilePanelOptions::Mode::Save && self->m_hooks.confirmName) {
                // The name-confirm hook may change the name or refuse it (the panel stays open).
                auto name = self->m_hooks.confirmName(chosen->parent_path(), chosen->filename().string());
                if (!name)
                    return;
                // Only the last part changes: "Work/Logo" confirmed as "Logo.psd" becomes
                // "Work/Logo.psd".
                chosen = chosen->parent_path() / *name;
            }
            if (!chosen)
                return;
        }
        gtk_widget_hide(self->m_dialog);
        // Moved out of the session, because a completion that runs a main loop of its own may let
        // the idle call below destroy the session before it returns. For the same reason `self`
        // must not be used after that call.
        auto completion = std::move(self->m_completion);
        // Ends the session; the dialog goes once the response has been delivered.
        auto keep = std::move(self->m_self);
        // The idle call takes a plain pointer, so the reference travels in a shared pointer on the
        // heap; deleting that destroys the session and its dialog unless someone else still holds
        // the session. `m_self` is already empty here, so isRunning answers false during the
        // completion.
        g_idle_add([](gpointer data) -> gboolean {
            delete static_cast<std::shared_ptr<FileChooserSession>*>(data);
            return G_SOURCE_REMOVE;
        }, new std::shared_ptr<FileChooserSession>(std::move(keep)));
        if (completion)
            completion(chosen);
    }

    appkit::FilePanelOptions m_options;
    appkit::FilePanelHooks m_hooks;
    appkit::FilePanelCompletion m_completion;
    GtkWidget* m_dialog = nullptr;
    GtkWidget* m_accessory = nullptr;
    std::shared_ptr<FileChooserSession> m_self;
};

} // namespace

void installFileChooser()
{
    appkit::setFilePanelPresenter([](appkit::Window* parent, const appkit::FilePanelOptions& options, appkit::FilePanelHooks hooks,
                                     appkit::FilePanelCompletion completion) -> std::shared_ptr<appkit::FilePanelSession> {
        auto session = std::make_shared<FileChooserSession>(parent, options, std::move(hooks), std::move(completion));
        // The session stores a second owner of itself here, beside the one the caller gets.
        session->start(session);
        return session;
    });
}

} // namespace host::gtk
