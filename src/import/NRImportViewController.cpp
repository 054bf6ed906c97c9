/*
 * Drives one row of the import sheet through two asynchronous cycles, asking the probe and running
 * an export. setup sends the question to a worker and brings the answer back to the main queue,
 * where applyState turns it into flags, document and scale, and updateStatus turns those into
 * texts and enabled buttons. start fills a new task manager from the subclass's exportCommand and
 * swaps in the progress view; exportEnded undoes that and posts the result. Row state and views
 * are changed on the main queue, and both cycles need the row to be owned by a shared pointer.
 */
#include "import/NRImportViewController.h"

#include "import/NRImportWindowController.h"
#include "import/VersionComparison.h"

#include "app/process/ApplicationTermination.h"
#include "app/document/NRDocumentImport.h"
#include "app/NRFlippedView.h"

#include "platform/appkit/FilePanel.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ChildEnvironment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace import {

namespace fs = std::filesystem;
using foundation::Json;
using graphics::Rect;

namespace {

std::shared_ptr<appkit::TextField> makeLabel(Rect frame, graphics::Font font, graphics::Color color)
{
    auto label = std::make_shared<appkit::TextField>(frame);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setFont(std::move(font));
    label->setTextColor(color);
    return label;
}

// Gives none for strings, booleans, NaN and infinity, so that menu values and stored defaults can
// be checked with one test before they are used as a scale.
std::optional<double> finiteNumber(const Json& value)
{
    if (!value.is_number() || value.is_boolean())
        return std::nullopt;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

// A null probe is replaced by one that answers "not running", so setup can call m_probe without a
// check. The action names registered here must match the strings given to setAction in buildViews
// and setupScalePopUpButton.
NRImportViewController::NRImportViewController(std::shared_ptr<DesignAppProbe> probe)
    : m_probe(probe ? std::move(probe) : std::make_shared<UnavailableDesignAppProbe>())
{
    addAction("start:", [this](appkit::Responder* sender) { start(sender); });
    addAction("choose:", [this](appkit::Responder*) { chooseDocument(); });
    addAction("changeScale:", [this](appkit::Responder* sender) { changeScale(dynamic_cast<appkit::MenuItem*>(sender)); });
    // A running export holds its row until it ends, so the row stops it when the application quits.
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_quitObserver = foundation::ScopedObserver(center, center.addObserver(app::NRApplicationWillTerminateNotification, nullptr,
                                                                           [this](const foundation::Notification&) { stopExport(); }));
}

NRImportViewController::~NRImportViewController() { stopExport(); }

void NRImportViewController::stopExport()
{
    // The first start creates the manager, so a row that has never exported has nothing to stop.
    // m_running is left as it is; exportEnded clears it once the end has been reported.
    if (m_taskManager)
        m_taskManager->stop();
}

std::shared_ptr<NRImportViewController> NRImportViewController::self()
{
    // shared_from_this fails without an owning shared pointer, so setup, start and chooseDocument,
    // which come through here, cannot be called from the constructor.
    return std::static_pointer_cast<NRImportViewController>(shared_from_this());
}

// Creates the normal and the progress view at the same size but attaches neither; showProgress
// puts one of them into m_view. The columns fit the 420 by 58 row: the icon leaves 9 above and
// below its 40, and both Run (330 + 76) and the progress text (90 + 316) end at 406, which leaves
// the same margin of 14 as on the left.
void NRImportViewController::buildViews()
{
    m_view = std::make_shared<app::NRFlippedView>(Rect(0, 0, kImportRowWidth, kImportRowHeight));

    importView = std::make_shared<app::NRFlippedView>(Rect(0, 0, kImportRowWidth, kImportRowHeight));
    productImageView = std::make_shared<appkit::ImageView>(Rect(14, 9, 40, 40));
    titleTextField = makeLabel(Rect(66, 10, 176, 18), graphics::Font::boldSystemFont(13), graphics::Color::black());
    subTitleTextField = makeLabel(Rect(66, 30, 176, 16), graphics::Font::systemFont(11), graphics::Color::fromBytes(0x62, 0x62, 0x6B));
    scalePopUpButton = std::make_shared<appkit::PopUpButton>(Rect(248, 16, 74, 26));
    runButton = std::make_shared<appkit::Button>(Rect(330, 15, 76, 28));
    runButton->setTitle("Run");
    runButton->setTarget(this);
    runButton->setAction("start:");
    // Where the scale pop-up would be: rows that let the user choose a document offer no scales.
    chooseButton = std::make_shared<appkit::Button>(Rect(248, 15, 76, 28));
    chooseButton->setTitle("Choose…");
    chooseButton->setTarget(this);
    chooseButton->setAction("choose:");
    chooseButton->setHidden(true);
    for (const std::shared_ptr<appkit::View>& view : std::initializer_list<std::shared_ptr<appkit::View>> { productImageView, titleTextField, subTitleTextField, scalePopUpButton, chooseButton, runButton })
        importView->addSubview(view);

    progressView = std::make_shared<app::NRFlippedView>(Rect(0, 0, kImportRowWidth, kImportRowHeight));
    progressProductImageView = std::make_shared<appkit::ImageView>(Rect(14, 9, 40, 40));
    progressIndicator = std::make_shared<appkit::ProgressIndicator>(Rect(66, 21, 16, 16));
    progressIndicator->setStyle(appkit::ProgressIndicator::Style::Spinning);
    progressIndicator->setDisplayedWhenStopped(false);
    progressStatusTextField = makeLabel(Rect(90, 20, 316, 18), graphics::Font::systemFont(11), graphics::Color::fromBytes(0x62, 0x62, 0x6B));
    for (const std::shared_ptr<appkit::View>& view : std::initializer_list<std::shared_ptr<appkit::View>> { progressProductImageView, progressIndicator, progressStatusTextField })
        progressView->addSubview(view);
}

void NRImportViewController::awakeFromNib()
{
    if (!m_view)
        buildViews();
    m_view->setWantsLayer(true);
    m_view->layer()->backgroundColor = graphics::Color::white();
    // Attaches importView, which buildViews left loose. setup then sets the icon and the scale
    // menu at once, while the title and subtitle wait for the probe's answer.
    showProgress(false);
    setup();
}

const void* NRImportViewController::notificationObject() const
{
    if (auto sheet = windowController.lock())
        return sheet->notificationSender();
    return nullptr;
}

void NRImportViewController::setup(std::function<void()> answered)
{
    if (!m_view)
        buildViews();
    productImageView->setImage(graphics::Image::named(iconImageName));
    progressProductImageView->setImage(graphics::Image::named(iconImageName));
    scalePopUpButton->setTarget(this);
    scalePopUpButton->setAction("changeScale:");
    setupScalePopUpButton();

    // Asking the application may start programs and read files: it runs on a worker thread, and
    // only the newest question's answer is applied. Everyone who asked meanwhile hears that answer.
    const unsigned generation = ++m_probeGeneration;
    m_probing = true;
    if (answered)
        m_pendingAnswers.push_back(std::move(answered));
    std::weak_ptr<NRImportViewController> weak = self();
    // The worker gets its own copies of the probe pointer and the identifier and does not touch
    // the row. The weak pointer lets the row go while a slow probe is still busy; its answer is
    // then dropped.
    dispatch::globalQueue().async([probe = m_probe, identifier = appIdentifier, weak, generation] {
        DesignAppState state = probe->probe(identifier);
        dispatch::mainQueue().async([weak, generation, state = std::move(state)] {
            auto row = weak.lock();
            if (!row || generation != row->m_probeGeneration)
                return;
            row->m_probing = false;
            row->applyState(state);
            row->updateStatus();
            // The callbacks are moved out before any of them runs, because one may call setup
            // again and add to m_pendingAnswers, which would invalidate a loop over the member.
            // One added that way waits for the next answer.
            std::vector<std::function<void()>> answers = std::move(row->m_pendingAnswers);
            row->m_pendingAnswers.clear();
            for (auto& answer : answers)
                answer();
        });
    });
}

void NRImportViewController::applyState(const DesignAppState& state)
{
    m_state = state;
    // The flags form a chain of running, right version, saved document and enabled. All are
    // cleared first, so the first condition that fails leaves the later ones false. The argument
    // may be m_state itself, as when chooseDocument applies the last answer again.
    m_isEnabled = m_appIsRunning = m_appHasRightVersion = m_appHasSavedDocument = false;
    if (state.running) {
        m_appIsRunning = true;
        m_appHasRightVersion = !state.shortVersion || hasMinimumVersion(*state.shortVersion, appMinimumVersion);
        if (m_appHasRightVersion) {
            if (state.documentError)
                std::fprintf(stderr, "Could not get document info for %s\n%s\n", appIdentifier.c_str(), state.documentError->c_str());
            // A document the user chose wins over the one the application names, for as long as
            // it is there: choosing is how the user says which document to import.
            std::error_code error;
            const DesignDocumentInfo* document = nullptr;
            // A chosen file that has gone falls back to the application's document, but the choice
            // is kept and wins again if the file comes back. The error_code overload turns a
            // failed check into false instead of an exception.
            if (m_chosenDocument && fs::is_regular_file(m_chosenDocument->path, error))
                document = &*m_chosenDocument;
            else if (!state.documentError && state.frontDocument)
                document = &*state.frontDocument;
            if (document) {
                m_appHasSavedDocument = true;
                documentName = document->name;
                documentPath = document->path;
                m_isEnabled = true;
            }
        }
    }
    // Every answer replaces the scale with the stored one. A choice made in the pop-up survives
    // this because changeScale saves it for the document straight away.
    scale = scaleForPath(documentPath.empty() ? std::nullopt : std::optional<std::string>(documentPath));
    setScaleSelection(scale);
}

void NRImportViewController::setupScalePopUpButton()
{
    // An item's tag is its index in this list, which setScaleSelection relies on, and its
    // represented object is the value changeScale reads. setup builds a new menu each time, so the
    // selection has to be set again afterwards, which applyState does.
    m_scaleValues = { { "@1x", 1 }, { "@1.5x", 1.5 }, { "@2x", 2 }, { "@3x", 3 }, { "@4x", 4 } };
    auto menu = std::make_shared<appkit::Menu>();
    for (size_t i = 0; i < m_scaleValues.size(); ++i) {
        appkit::MenuItem* item = menu->addItem(m_scaleValues[i].title, "changeScale:", "");
        item->setTarget(this);
        item->setTag(int(i));
        item->setRepresentedObject(m_scaleValues[i].value);
    }
    scalePopUpButton->setMenu(std::move(menu));
}

void NRImportViewController::setScaleSelection(const Json& value)
{
    const std::optional<double> number = finiteNumber(value);
    if (!number)
        return;
    // Both sides are compared as doubles, so a stored 2 and 2.0 both match "@2x", and 1.5 is exact
    // in binary and selects tag 1. A scale outside the list, such as 2.5, leaves the selection
    // alone.
    for (size_t i = 0; i < m_scaleValues.size(); ++i)
        if (m_scaleValues[i].value.get<double>() == *number)
            scalePopUpButton->selectItemWithTag(int(i));
}

// Starts from a dimmed row with Run and the scales disabled, then tests the flags in the order
// applyState sets them. The first one missing decides the subtitle, and only the last branch
// enables Run and the scales.
void NRImportViewController::updateStatus()
{
    if (!m_view)
        buildViews();
    runButton->setEnabled(false);
    // A row that lets the user choose a document offers it whenever it could export one.
    const bool choosable = !choosableFileType().empty();
    chooseButton->setHidden(!choosable);
    chooseButton->setEnabled(choosable && m_appIsRunning && m_appHasRightVersion);
    scalePopUpButton->setHidden(!supportsScale());
    scalePopUpButton->setEnabled(false);
    titleTextField->setAlphaValue(0.3);
    subTitleTextField->setAlphaValue(0.3);
    setScaleSelection(scale);

    std::string subtitle;
    std::string icon = iconImageName;
    double alpha = 1.0;
    if (!m_appIsRunning) {
        subtitle = "Not running";
        icon = iconImageNameInactive;
        alpha = 0.3;
    } else if (!m_appHasRightVersion) {
        subtitle = "Minimum required version is " + appMinimumVersion;
        // The icon turns inactive but alpha stays at 1.0, so the version message is shown at full
        // strength, unlike "Not running" at 0.3.
        icon = iconImageNameInactive;
    } else if (!m_appHasSavedDocument) {
        subtitle = "Open a saved document";
    } else {
        subtitle = documentName;
        runButton->setEnabled(true);
        scalePopUpButton->setEnabled(true);
    }
    titleTextField->setStringValue(appName);
    subTitleTextField->setStringValue(subtitle);
    titleTextField->setAlphaValue(alpha);
    subTitleTextField->setAlphaValue(alpha);
    productImageView->setImage(graphics::Image::named(icon));
}

void NRImportViewController::showProgress(bool show)
{
    if (!m_view)
        buildViews();
    const std::shared_ptr<appkit::View>& hide = show ? importView : progressView;
    const std::shared_ptr<appkit::View>& add = show ? progressView : importView;
    // Both steps check the current parent first, so repeated calls with the same value do not add
    // a view twice. The removed view lives on because the row holds a shared pointer to it.
    if (hide->superview())
        hide->removeFromSuperview();
    if (add->superview() != m_view.get())
        m_view->addSubview(add);
    if (show)
        progressIndicator->startAnimation();
    else
        progressIndicator->stopAnimation();
    m_view->setNeedsDisplay(true);
}

void NRImportViewController::changeScale(appkit::MenuItem* item)
{
    if (!item || !finiteNumber(item->representedObject()))
        return;
    scale = item->representedObject();
    saveScale(scale, documentPath);
}

void NRImportViewController::saveScale(const Json& value, const std::string& path)
{
    // Without a document there is nothing to remember the scale for.
    if (path.empty() || !finiteNumber(value))
        return;
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    // The whole dictionary is read, changed in one entry and written back, which keeps the scales
    // of other documents. A second save for the same path replaces the first.
    Json paths = defaults.dictionaryForKey(kImporterScaleDocumentPaths).value_or(Json::object());
    paths[path] = value;
    defaults.setObject(kImporterScaleDocumentPaths, std::move(paths));
    defaults.synchronize();
}

Json NRImportViewController::scaleForPath(const std::optional<std::string>& path)
{
    if (!path)
        return 1.0;
    const std::optional<Json> paths = foundation::UserDefaults::standard().dictionaryForKey(kImporterScaleDocumentPaths);
    if (!paths)
        return 1.0;
    const Json* value = foundation::member(*paths, *path);
    if (!value)
        return 1.0;
    const std::optional<double> number = finiteNumber(*value);
    // A stored value that is not a positive finite number counts as absent: 0, -2 or "2x" as text
    // give 1.0, while 1.5 is returned as stored.
    return number && *number > 0 ? *value : Json(1.0);
}

std::string NRImportViewController::scaleText() const
{
    return app::NRDocumentImport::scaleText(&scale).value_or("1");
}

fs::path NRImportViewController::exportTargetPath() const
{
    return outputPath / (fs::path(documentName).stem().string() + "@" + scaleText() + "x");
}

// Runs for failed exports too, so a receiver has to read terminationStatus to learn the outcome.
// info carries the output text collected by the task manager.
void NRImportViewController::notifySuccessWithInfo(const std::string& info, int terminationStatus)
{
    Json userInfo {
        { "docName", documentName },
        { "docPath", documentPath },
        { "identifier", appIdentifier },
        { "scale", scale },
        { "info", info },
        { "terminationStatus", terminationStatus },
    };
    foundation::NotificationCenter::defaultCenter().post(app::NRImportViewControllerSuccess, notificationObject(), std::move(userInfo));
    foundation::UserDefaults& defaults = foundation::UserDefaults::standard();
    defaults.setObject(kGeneratorLastImport, appIdentifier);
    defaults.synchronize();
}

fs::path NRImportViewController::scriptPath(const std::string& folder) const
{
    if (exportScriptPath)
        return *exportScriptPath;
    const foundation::Bundle& bundle = foundation::Bundle::main();
    // When the bundle does not find the script, the path where it would be is returned instead, so
    // the caller gets a path either way and a missing script only shows once the interpreter runs.
    return bundle.pathForResource("run", "py", folder).value_or(bundle.resourcePath() / folder / "run.py");
}

std::string NRImportViewController::interpreter() const
{
    return m_state.interpreter.empty() ? std::string("python3") : m_state.interpreter;
}

void NRImportViewController::showOutputLine(const std::string& line)
{
    if (progressStatusTextField)
        progressStatusTextField->setStringValue(line);
}

void NRImportViewController::chooseDocument()
{
    const std::string type = choosableFileType();
    if (type.empty())
        return;
    appkit::FilePanelOptions options;
    options.mode = appkit::FilePanelOptions::Mode::OpenFile;
    options.title = "Choose a " + appName + " Document";
    options.prompt = "_Choose";
    options.allowedFileType = type;
    appkit::FilePanelHooks hooks;
    // Folders stay enabled so that the user can open them, and the extension is lowered first so
    // that "Home.PSD" passes for "psd". The type is captured by value because the hook can be
    // called after this method has returned.
    hooks.shouldEnable = [type](const fs::path& path) {
        std::string extension = path.extension().string();
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return fs::is_directory(path) || extension == "." + type;
    };
    appkit::Window* parent = nullptr;
    if (auto sheet = windowController.lock())
        parent = sheet->window();
    std::weak_ptr<NRImportViewController> weak = self();
    appkit::runFilePanel(parent, options, std::move(hooks), [weak](std::optional<fs::path> chosen) {
        auto row = weak.lock();
        // The file is tested again here because the filter above also lets folders through.
        // Nothing chosen leaves the earlier document in place.
        if (!row || !chosen || !fs::is_regular_file(*chosen))
            return;
        row->m_chosenDocument = DesignDocumentInfo { chosen->filename().string(), chosen->string() };
        // The last answer is applied again instead of asking the probe, which is slow, so the
        // choice shows at once. If that answer was "not running", the choice is remembered but the
        // row stays disabled.
        row->applyState(row->m_state);
        row->updateStatus();
    });
}

void NRImportViewController::start(appkit::Responder*)
{
    // Everything is ready except the document, so Run opens the chooser. Choosing only sets the
    // document; the export needs another start.
    if (!m_running && m_appIsRunning && m_appHasRightVersion && !m_appHasSavedDocument && !choosableFileType().empty()) {
        chooseDocument();
        return;
    }
    // One run at a time: a second start (import again while a run goes on) would replace the
    // running task's manager and lose its end.
    if (m_running || !m_isEnabled)
        return;
    m_running = true;
    showProgress(true);
    progressStatusTextField->setStringValue("");

    std::error_code error;
    // An existing folder is no error, and only the last path component is created, so the parent
    // has to exist. A failure is not reported at this point.
    fs::create_directory(outputPath, error);

    // Replaces the manager of the previous run, which is possible because m_running is cleared
    // only once that run's end is being handled.
    m_taskManager = std::make_unique<app::CSTaskManager>();
    const ExportCommand command = exportCommand();
    m_taskManager->task.launchPath = command.launchPath;
    m_taskManager->task.arguments = command.arguments;
    // The map holds the complete inherited environment with the command's variables written last,
    // so on equal names the command wins. Without extra variables the task's environment is left
    // untouched.
    if (!command.environment.empty()) {
        std::map<std::string, std::string> environment;
        for (const std::string& text : foundation::environmentForChildren()) {
            // Splits at the first equals sign only, as values may contain more: "OPTS=a=b" becomes
            // OPTS with the value "a=b". Entries without one are skipped.
            const size_t equals = text.find('=');
            if (equals != std::string::npos)
                environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : command.environment)
            environment[name] = value;
        m_taskManager->task.environment = std::move(environment);
    }

    std::weak_ptr<NRImportViewController> weak = self();
    // Output lines hold the row weakly and go through the main queue, because showOutputLine
    // changes a label. The callbacks are all set before run, so that no early output or end is
    // missed.
    m_taskManager->taskManagerDidReceiveOutput = [weak](const std::string& line, bool) {
        dispatch::mainQueue().async([weak, line] {
            if (auto row = weak.lock())
                row->showOutputLine(line);
        });
    };
    if (showsObjects())
        m_taskManager->taskManagerDidReceiveObject = [](const Json& object) { std::fprintf(stderr, "info: %s\n", object.dump().c_str()); };
    // The row stays alive until its run's end has been handled.
    m_taskManager->taskManagerDidEnd = [row = self()](int status) {
        // Posting the end instead of handling it here matters: exportEnded clears
        // taskManagerDidEnd, which would otherwise destroy this callback while it is still
        // running.
        dispatch::mainQueue().async([row, status] { row->exportEnded(status); });
    };
    m_taskManager->run();
}

void NRImportViewController::exportEnded(int status)
{
    // Cleared before the notification goes out, so a receiver that looks at isRunning sees the run
    // as finished.
    m_running = false;
    // The end callback held this row; the run is over, so it lets go.
    if (m_taskManager) {
        // Row, manager and this callback own each other in a circle, which is broken here. The row
        // still outlives the rest of the method because the queued block that called it holds its
        // own reference.
        m_taskManager->taskManagerDidEnd = nullptr;
        m_taskManager->taskManagerDidReceiveOutput = nullptr;
        m_taskManager->taskManagerDidReceiveObject = nullptr;
    }
    // Output, launch error and launch path are copied before the notification, so nothing after it
    // reads the manager. The manager itself stays available through taskManager until the next
    // start.
    const std::string info = m_taskManager ? m_taskManager->output() : std::string();
    std::optional<std::string> launchError = m_taskManager ? m_taskManager->launchError() : std::nullopt;
    const std::string launchPath = m_taskManager ? m_taskManager->task.launchPath : std::string();
    notifySuccessWithInfo(info, status);
    showProgress(false);
    // Comes after showProgress(false) because the subtitle belongs to importView, which is
    // detached during a run. The message stays until the next updateStatus writes the subtitle
    // again.
    if (launchError) {
        // The interpreter never ran: say why in the row instead of leaving it spinning.
        subTitleTextField->setStringValue("Could not start " + launchPath + ": " + *launchError);
        subTitleTextField->setAlphaValue(1.0);
    }
}

} // namespace import
