/*
 * Runs the import sheet from loading to closing. Loading the window creates and configures the
 * three importer rows, places them and sizes the sheet around them; setup() then passes on the
 * output folder and starts listening for the program becoming active, which refreshes the rows
 * again. The rows exist only once the window has loaded, so code that touches them calls window()
 * first. The output folder is kept behind a mutex and reaches the rows only as a copy, while
 * callbacks that may outlive the sheet hold it weakly.
 */
#include "import/NRImportWindowController.h"

#include "app/NRFlippedView.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationActivation.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Layer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Workspace.h"

namespace import {

namespace fs = std::filesystem;
using graphics::Rect;

namespace {

constexpr double kBottomBarHeight = 44;

struct RowConfiguration {
    // Also the key importAgain() compares with the stored last import, and an argument of the
    // Sketch export script, so changing it affects both.
    const char* appIdentifier;
    const char* appName;
    const char* appMinimumVersion;
    const char* iconImageName;
    const char* iconImageNameInactive;
};

constexpr RowConfiguration kSketch { "com.bohemiancoding.sketch3", "Sketch", "3.0.4", "icon-sketch-active", "icon-sketch-inactive" };
constexpr RowConfiguration kSketchBeta { "com.bohemiancoding.sketch3.beta", "Sketch Beta", "3.1", "icon-sketch-beta-active", "icon-sketch-beta-inactive" };
constexpr RowConfiguration kPhotoshop { "com.adobe.Photoshop", "Photoshop", "13.0.0", "icon-photoshop-active", "icon-photoshop-inactive" };

void configure(NRImportViewController& row, const RowConfiguration& configuration)
{
    row.appIdentifier = configuration.appIdentifier;
    row.appName = configuration.appName;
    row.appMinimumVersion = configuration.appMinimumVersion;
    row.iconImageName = configuration.iconImageName;
    row.iconImageNameInactive = configuration.iconImageNameInactive;
}

} // namespace

std::shared_ptr<NRImportWindowController> NRImportWindowController::make()
{
    return make(Probes());
}

std::shared_ptr<NRImportWindowController> NRImportWindowController::make(Probes probes)
{
    // The constructor is private, so std::make_shared cannot reach it. The shared owner is
    // required: windowDidLoad() calls shared_from_this().
    return std::shared_ptr<NRImportWindowController>(new NRImportWindowController(std::move(probes)));
}

NRImportWindowController::NRImportWindowController(Probes probes)
    : appkit::WindowController(std::string("NRImportWindowController"))
    , m_probes(std::move(probes))
{
    // Set before the caller gets the controller, so a replacement assigned later wins.
    openURL = [](const std::string& url) { foundation::Workspace::openURL(url); };
    // These names must match the actions loadWindow() gives the two buttons.
    addAction("close:", [this](appkit::Responder*) { close(); });
    addAction("showHelp:", [this](appkit::Responder*) { showHelp(); });
}

NRImportWindowController::~NRImportWindowController() = default;

fs::path NRImportWindowController::outPath() const
{
    // Returns a copy made under the lock, so the caller never reads the path while setOutPath() is
    // changing it.
    std::lock_guard lock(m_outPathMutex);
    return m_outPath;
}

void NRImportWindowController::setOutPath(const fs::path& folder)
{
    std::lock_guard lock(m_outPathMutex);
    // Only stores the folder. Rows that already exist keep their old one until setup() hands it
    // on.
    m_outPath = folder;
}

std::shared_ptr<appkit::Window> NRImportWindowController::loadWindow()
{
    // The height of 200 is provisional: _resizeWindow() replaces it once the rows are in place.
    // The width of 420 stays.
    auto window = std::make_shared<appkit::Window>(Rect(0, 0, 420, 200), appkit::WindowStyleTitled);
    window->setTitle("Import");
    auto content = std::make_shared<app::NRFlippedView>(Rect(0, 0, 420, 200));
    topView = std::make_shared<app::NRFlippedView>(Rect(0, 0, 420, 200 - kBottomBarHeight));
    bottomView = std::make_shared<appkit::View>(Rect(0, 200 - kBottomBarHeight, 420, kBottomBarHeight));

    auto help = std::make_shared<appkit::Button>(Rect(14, 9, 90, 26));
    help->setTitle("Help");
    help->setTarget(this);
    help->setAction("showHelp:");
    auto done = std::make_shared<appkit::Button>(Rect(316, 9, 90, 26));
    done->setTitle("Close");
    done->setTarget(this);
    done->setAction("close:");
    bottomView->addSubview(help);
    bottomView->addSubview(done);

    content->addSubview(topView);
    content->addSubview(bottomView);
    window->setContentView(content);
    return window;
}

void NRImportWindowController::windowDidLoad()
{
    // The bottom bar: a light wash with a one-point line along its top edge.
    bottomView->setWantsLayer(true);
    bottomView->layer()->backgroundColor = graphics::Color::white().withAlpha(0.2);
    auto line = appkit::Layer::make();
    line->borderColor = graphics::Color::rgba(0.77, 0.77, 0.77, 1.0);
    line->borderWidth = 1.0;
    // With the bar 44 high this gives y = 43. _resizeWindow() keeps both the bar's height and the
    // width of 420, so the line needs no later adjustment.
    line->frame = Rect(0, bottomView->frame().height() - 1, bottomView->frame().width(), 1);
    bottomView->layer()->addSublayer(line);

    auto self = std::static_pointer_cast<NRImportWindowController>(shared_from_this());
    const struct {
        std::shared_ptr<NRImportViewController> row;
        // A row assigned before the window loads is kept, and its own probe with it; only an empty
        // slot gets a new controller built on the matching probe. Either kind is configured below.
        const RowConfiguration& configuration;
    } rows[] = {
        { sketchImportViewController ? sketchImportViewController : (sketchImportViewController = std::make_shared<NRSketchImportViewController>(m_probes.sketch)), kSketch },
        { sketchBetaImportViewController ? sketchBetaImportViewController : (sketchBetaImportViewController = std::make_shared<NRSketchImportViewController>(m_probes.sketchBeta)), kSketchBeta },
        { photoshopImportViewController ? photoshopImportViewController : (photoshopImportViewController = std::make_shared<NRPhotoshopImportViewController>(m_probes.photoshop)), kPhotoshop },
    };
    for (const auto& [row, configuration] : rows) {
        // Identity, folder and window controller are all set before awakeFromNib(), which runs
        // only for a row that has no view yet.
        configure(*row, configuration);
        row->outputPath = outPath();
        row->windowController = self;
        if (!row->view())
            row->awakeFromNib();
    }
    // Must precede _resizeWindow(), which uses up this flag. _setupViews() must come before it
    // too, because the height is computed from the number of rows in topView.
    correct = true;
    _setupViews();
    _resizeWindow();
}

std::vector<NRImportViewController*> NRImportWindowController::rowsInOrder() const
{
    // Top to bottom as shown. The pointers do not own the rows and are null until windowDidLoad()
    // has created them.
    return { sketchImportViewController.get(), sketchBetaImportViewController.get(), photoshopImportViewController.get() };
}

void NRImportWindowController::setup()
{
    window();
    // Read once, so all three rows get the same folder even if another thread calls setOutPath()
    // meanwhile.
    const fs::path folder = outPath();
    for (NRImportViewController* row : rowsInOrder())
        row->outputPath = folder;
    // One registration however often the sheet is set up.
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The observer holds the controller weakly, so a registration does not keep a sheet alive.
    // close() drops the registration and the next setup() makes a new one.
    std::weak_ptr<appkit::Responder> weak = weakReference();
    m_activationObserver = foundation::ScopedObserver(center, center.addObserver(appkit::ApplicationDidBecomeActiveNotification, nullptr, [weak](const foundation::Notification&) {
        if (auto self = weak.lock())
            static_cast<NRImportWindowController*>(self.get())->appDidBecomeActive();
    }));
    _setupViews();
}

void NRImportWindowController::_setupViews()
{
    window();
    // Setup and status updates run with Sketch Beta first; the visible order comes from
    // rowsInOrder().
    NRImportViewController* order[] = { sketchBetaImportViewController.get(), sketchImportViewController.get(), photoshopImportViewController.get() };
    for (NRImportViewController* row : order)
        row->setup();
    // All rows leave before any is added back, because _addViewController() derives the position
    // from the number of views present. Moving them one at a time would put the first row at 118,
    // below the two still there.
    for (NRImportViewController* row : order)
        row->view()->removeFromSuperview();
    for (NRImportViewController* row : rowsInOrder())
        _addViewController(*row);
    for (NRImportViewController* row : order)
        row->updateStatus();
}

void NRImportWindowController::_addViewController(NRImportViewController& row)
{
    const std::shared_ptr<appkit::View>& view = row.view();
    // Expects topView to hold just the rows placed so far: they land at y = 2, 60 and 118.
    view->setFrameOrigin({ 0, 58.0 * double(topView->subviews().size()) + 2 });
    topView->addSubview(view);
}

void NRImportWindowController::_resizeWindow()
{
    appkit::Window* sheet = window();
    const Rect old = sheet->frame();
    Rect frame = old;
    frame.size.width = 420;
    // Three rows give 58 * 3 + 70 = 244, and 266 on the first sizing. The bar takes 44 of that,
    // leaving 222 for topView.
    double height = 58.0 * double(topView->subviews().size()) + 70;
    if (correct) {
        height += 22;
        correct = false;
    }
    frame.size.height = height;
    // An attached sheet has its top edge 69 points below the parent's: for a parent at y = 100 and
    // 800 high, a height of 266 gives y = 565 and a top at 831. Otherwise the sheet's own top edge
    // stays put and the change in height moves the bottom.
    if (appkit::Window* parent = sheetParent())
        frame.origin.y = parent->frame().minY() + parent->frame().height() - height - 69;
    else
        frame.origin.y = old.minY() + old.height() - height;
    sheet->setFrame(frame, false);
    // The bar keeps to the bottom edge, the rows fill the rest.
    topView->setFrame(Rect(0, 0, frame.width(), height - kBottomBarHeight));
    bottomView->setFrame(Rect(0, height - kBottomBarHeight, frame.width(), kBottomBarHeight));
}

appkit::Window* NRImportWindowController::sheetParent()
{
    appkit::Window* sheet = window();
    // The parent is looked up on each call rather than remembered, so no pointer to a closed
    // window is kept.
    for (appkit::Window* candidate : appkit::Application::shared().windows())
        if (candidate != sheet && candidate->attachedSheet() == sheet)
            return candidate;
    return nullptr;
}

void NRImportWindowController::beginSheet()
{
    // Without a parentWindow function, or when it returns null, no sheet is shown.
    if (appkit::Window* parent = parentWindow ? parentWindow() : nullptr)
        beginSheetOnWindow(*parent);
}

void NRImportWindowController::beginSheetOnWindow(appkit::Window& parent)
{
    appkit::Window* sheet = window();
    std::weak_ptr<appkit::Responder> weak = weakReference();
    // The end handler does the hiding, so close() only has to end an attached sheet. It holds the
    // controller weakly, as the sheet may end after the controller is gone.
    parent.beginSheet(*sheet, [weak](long) {
        if (auto self = weak.lock())
            if (appkit::Window* ended = static_cast<NRImportWindowController*>(self.get())->window())
                ended->orderOut();
    });
}

void NRImportWindowController::close()
{
    // Stops the refreshes first, so a sheet being closed does not set up its rows again on
    // activation.
    m_activationObserver.reset();
    appkit::Window* sheet = window();
    if (appkit::Window* parent = sheetParent())
        parent->endSheet(*sheet);
    else
        // Not attached: only the sheet's own window goes, never the project window behind it.
        sheet->orderOut();
}

void NRImportWindowController::importAgain()
{
    // Holds the identifier of a row, such as "com.adobe.Photoshop". With no stored value, or one
    // that matches no row, nothing is started.
    const std::optional<std::string> last = foundation::UserDefaults::standard().stringForKey(kGeneratorLastImport);
    if (!last)
        return;
    window();
    for (NRImportViewController* row : rowsInOrder()) {
        if (row->appIdentifier != *last)
            continue;
        // The row's state comes from its probe, which answers off the main thread: start once it
        // has answered.
        std::weak_ptr<appkit::Responder> weakRow = row->weakReference();
        // Both are weak because the answer may arrive after the sheet or the row is gone; the
        // import is then dropped.
        std::weak_ptr<appkit::Responder> weakSelf = weakReference();
        row->setup([weakRow, weakSelf] {
            auto locked = weakRow.lock();
            auto self = weakSelf.lock();
            if (!locked || !self)
                return;
            auto* answered = static_cast<NRImportViewController*>(locked.get());
            answered->updateStatus();
            // An earlier import does not guarantee that the row can run now, so a disabled row is
            // refreshed but not started.
            if (answered->isEnabled())
                answered->start(self.get());
        });
    }
}

void NRImportWindowController::appDidBecomeActive()
{
    // Runs each row's setup again, so changes made while the user was in another program can show.
    // The folder is not passed on here.
    _setupViews();
}

void NRImportWindowController::showHelp()
{
    std::string host = foundation::Bundle::main().infoString("VorlenHelpHost");
    if (host.empty())
        return;
    if (host.find("://") == std::string::npos)
        host = "https://" + host;
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    if (openURL)
        openURL(host + kImportHelpPath);
}

} // namespace import
