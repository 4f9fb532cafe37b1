// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/FilterInlineEditor.hpp"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/EffectEditors/AUViewCache.hpp"
#include "App/EffectEditors/BuiltInAUPresets.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "UI/Controls/FileDialogs.hpp"
#include "UI/EffectEditors/CuratedMacroPanel.hpp"
#include "UI/EffectEditors/DrawerControls.hpp"
#include "UI/EffectEditors/EditorWindows.hpp"
#include "UI/EffectEditors/GenericParametersView.hpp"
#include "UI/EffectEditors/UnitViewHost.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace Rules = EffectEditorRules;

// Builds the drawer of one effect unit: a header with title, preset menu, hold-to-bypass button
// and window buttons, over a body with the unit's controls. The body is a curated panel, or a busy
// bar until the view cache delivers a controller, which showController() swaps in, falling back to
// plain sliders. Preset work goes through AUPresetStore; its answers come by callback, and those
// callbacks hold a QPointer so they do nothing once the editor is gone. The names of the user's
// presets are kept in userPresets_ and read again after a save, an import or a deletion.
ABButton::ABButton(std::function<void(bool)> holdBypass, QWidget* parent)
    : HoldButton(std::move(holdBypass), parent) {
    setFixedSize(40, 26);
    setToolTip(uiText("Halten = ohne diesen Filter hören (A), loslassen = mit (B)"));
}

void ABButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(plate, isHeld() ? Color::fwAccent() : Color::withOpacity(Qt::black, 0.22));
    painter.setPen(isHeld() ? Color::fwInk() : Color::fwAccent());
    painter.setFont(FerrowaveBrand::mono(11, QFont::DemiBold));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("A/B"));
}

FilterInlineEditor::FilterInlineEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), column_(new QVBoxLayout(this)) {
    setAcceptDrops(true);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel* heading = drawerSectionHeading(qs(inputs_.title), this);
    heading->setToolTip(qs(inputs_.title));
    header->addWidget(heading, 1);
    header->addSpacing(4);

    presetButton_ = new QToolButton(this);
    presetButton_->setIcon(Symbols::icon("square.stack", Color::fwPaper(), 14));
    presetButton_->setFixedSize(30, 26);
    presetButton_->setAutoRaise(true);
    // InstantPopup opens the menu on the press, with no action of the button's own; the style
    // sheet below hides the arrow Qt would draw for the menu.
    presetButton_->setPopupMode(QToolButton::InstantPopup);
    presetButton_->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,56); border: none; "
                                                "border-radius: 5px; } QToolButton::menu-indicator { image: none; }"));
    presetButton_->setToolTip(uiText("Presets — laden, speichern, teilen"));
    menu_ = new QMenu(presetButton_);
    presetButton_->setMenu(menu_);
    // The menu is filled just before each opening, so a change to userPresets_ needs no rebuild of
    // its own.
    connect(menu_, &QMenu::aboutToShow, this, &FilterInlineEditor::rebuildPresetMenu);
    header->addWidget(presetButton_);

    ab_ = new ABButton(inputs_.holdBypass, this);
    header->addWidget(ab_);
    header->addWidget(new DrawerIconButton("arrow.up.forward.square", false, uiText("Als eigenes Fenster ausdocken"),
                                           [this] { EditorWindows::shared().open(inputs_.unit, inputs_.title); }, this));
    // Without an onClose handler there is nothing to call, so the button is left out.
    if (inputs_.onClose)
        header->addWidget(new DrawerIconButton("xmark", false, uiText("Schublade schließen"), inputs_.onClose, this));
    column_->addLayout(header);

    // A curated panel is the final body: requestViewControllerOnce() returns early for it and
    // showController() is not reached from there.
    if (inputs_.curated) {
        body_ = new CuratedMacroPanel(inputs_.unit->audioUnit(), *inputs_.curated, this);
    } else {
        auto* progress = new QProgressBar(this);
        // A range of 0 to 0 makes the bar show a busy animation instead of a share done, since the
        // wait has no known length.
        progress->setRange(0, 0);
        progress->setFixedHeight(56);
        progress->setTextVisible(false);
        body_ = progress;
    }
    drawerPanel(*body_);
    column_->addWidget(body_);

    // The sender is shared by the windows of all units, so closings that belong to another unit
    // are passed over. Naming this as the context ends the connection with the editor. The host
    // exists only once a controller has been shown, hence the test.
    connect(&EditorWindows::shared(), &EditorWindows::windowDidClose, this, [this](AudioUnitNode* unit) {
        if (unit != inputs_.unit.get()) return;
        ++reclaimTick_;
        if (host_) host_->reclaim();
    });
    // Comes after body_ is in the layout, because showController() replaces body_ there and would
    // find nothing to replace if the cache answered at once.
    requestViewControllerOnce();
    refreshUserPresets();
}

FilterInlineEditor::~FilterInlineEditor() = default;

void FilterInlineEditor::requestViewControllerOnce() {
    if (inputs_.curated || requested_) return;
    // Set before the request goes out, so a further call while the answer is pending asks for
    // nothing. Only the closed() handler in showController() clears it again.
    requested_ = true;
    AUViewCache::viewController(inputs_.unit, inputs_.title,
                                [weak = QPointer<FilterInlineEditor>(this)](std::shared_ptr<AUViewController> controller) {
                                    if (weak) weak->showController(std::move(controller));
                                });
}

void FilterInlineEditor::showController(std::shared_ptr<AUViewController> controller) {
    GenericParametersView* sliders = nullptr;
    // When the controller offers no widget, the sliders are wrapped in a controller of their own,
    // so the rest of the method treats both cases alike.
    if (!editorWidget(controller)) {
        sliders = new GenericParametersView(inputs_.unit->audioUnit());
        controller = std::make_shared<WidgetViewController>("GenericParametersView", sliders);
    }
    controller_ = std::move(controller);
    QWidget* view = editorWidget(controller_);
    auto fitting = fittingSize(view);
    // The sliders ask for all their rows: the host scrolls them, they never scroll inside it.
    if (sliders) fitting.height = std::max(fitting.height, static_cast<double>(sliders->rowsHeight()));
    // Two heights come back: that of the content and that of the frame around it. The host gets
    // the first to lay the view out and the second as its fixed height, so the content may be
    // taller than what the drawer shows.
    const auto sizes = Rules::hostedSize(controller_->preferredContentSize(), fitting, inputs_.fixedHeight);
    host_ = new UnitViewHost(view, sizes.content.height, this);
    host_->setFixedHeight(static_cast<int>(sizes.frameHeight));
    drawerPanel(*host_);
    column_->replaceWidget(body_, host_);
    // Deletion waits for the event loop, since the old body may still be at work further up the
    // call stack, for instance when its own closing led here.
    body_->deleteLater();
    body_ = host_;
    desiredWidth_ = sizes.desiredWidth;
    Q_EMIT desiredWidthChanged(desiredWidth_);
    // Lets go of the earlier controller's signals, so an interface no longer shown cannot resize
    // the new host.
    follows_.clear();
    // An interface that closed itself is shown anew; one that asks for another size gets it.
    follows_.push_back(controller_->closed().connect([this] {
        // Has to be cleared first, or the request below would return without asking.
        requested_ = false;
        requestViewControllerOnce();
    }));
    follows_.push_back(
        controller_->resized().connect([this, view = QPointer<QWidget>(view)](AUViewController::Size size) {
            // Goes through the same rule as the first showing, so a fixed drawer height still
            // holds after the interface has asked for another size.
            const auto resized = Rules::hostedSize(size, fittingSize(view), inputs_.fixedHeight);
            host_->setContentHeight(resized.content.height);
            host_->setFixedHeight(static_cast<int>(resized.frameHeight));
            desiredWidth_ = resized.desiredWidth;
            Q_EMIT desiredWidthChanged(desiredWidth_);
        }));
}

// Replaces userPresets_ when the store answers; an open menu stays as it is and the next opening
// shows the new names.
void FilterInlineEditor::refreshUserPresets() {
    AUPresetStore::list(*inputs_.unit->audioUnit(),
                        [alive = QPointer<FilterInlineEditor>(this)](std::vector<std::string> names) {
                            if (alive) alive->userPresets_ = std::move(names);
                        });
}

void FilterInlineEditor::rebuildPresetMenu() {
    menu_->clear();
    AudioUnit& unit = *inputs_.unit->audioUnit();
    const auto entries = Rules::presetMenu(unit, userPresets_);
    if (!entries.vorlagen.empty()) {
        menu_->addSection(uiText("Vorlagen"));
        // Each action copies its preset, because entries is gone by the time the user picks one.
        // It also asks the node for its unit again instead of keeping the reference taken above.
        for (const auto& vorlage : entries.vorlagen)
            menu_->addAction(qs(vorlage.name), this, [this, vorlage] {
                BuiltInAUPresets::apply(vorlage, *inputs_.unit->audioUnit());
            });
    }
    if (!entries.factoryPresets.empty()) {
        menu_->addSection(uiText("Werks-Presets"));
        for (const auto& preset : entries.factoryPresets)
            menu_->addAction(qs(preset.name), this,
                             [this, preset] { inputs_.unit->audioUnit()->setCurrentPreset(preset); });
    }
    // The user's own presets are listed twice, once to load and once in the submenu that deletes
    // them.
    if (!entries.userPresets.empty()) {
        menu_->addSection(uiText("Meine Presets"));
        for (const auto& name : entries.userPresets)
            menu_->addAction(qs(name), this,
                             [this, name] { AUPresetStore::load(name, inputs_.unit->audioUnit(), {}); });
        QMenu* deleting = menu_->addMenu(uiText("Preset löschen"));
        for (const auto& name : entries.userPresets)
            deleting->addAction(qs(name), this, [this, name] {
                AUPresetStore::remove(name, *inputs_.unit->audioUnit());
                // Without this the deleted name would stay in userPresets_ and be offered again at
                // the next opening.
                refreshUserPresets();
            });
    }
    menu_->addSeparator();
    menu_->addAction(uiText("Aktuellen Zustand speichern …"), this, &FilterInlineEditor::openSaveDialog);
    menu_->addAction(uiText("Importieren …"), this, &FilterInlineEditor::importPreset);
    menu_->addAction(uiText("Exportieren …"), this, &FilterInlineEditor::exportPreset);
    menu_->addAction(uiText("Preset-Ordner im Dateimanager"), this, [this] {
        const auto folder = AUPresetStore::revealFolder(*inputs_.unit->audioUnit());
        openInDesktop(QUrl::fromLocalFile(qs(folder.string())));
    });
}

// Does not wait for the user: open() returns at once, the answer arrives through the two signals,
// and the dialog deletes itself on closing.
void FilterInlineEditor::openSaveDialog() {
    auto* dialog = new QInputDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(uiText("Preset speichern"));
    // The format's "%@" takes the effect's title.
    std::string message = localized("Speichert den kompletten aktuellen Zustand von %@.");
    // With the title "Hall" the sentence ends in "von Hall."; a translation without the
    // placeholder is shown unchanged.
    if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, inputs_.title);
    dialog->setLabelText(qs(message) +
                         QStringLiteral("\n\n") + uiText("Name"));
    // Usually empty, but it holds the last name when a save was turned down or failed, so the user
    // need not type it again.
    dialog->setTextValue(presetName_);
    dialog->setOkButtonText(uiText("Speichern"));
    dialog->setCancelButtonText(uiText("Abbrechen"));
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& text) { saveFromDialog(text); });
    // Cancelling gives the kept name up, and the next dialog starts empty.
    connect(dialog, &QInputDialog::rejected, this, [this] { presetName_.clear(); });
    dialog->open();
}

// True means the save was handed to the store, not that it is on disk; a later failure is told by
// the callback. On both early returns presetName_ keeps the typed text for the next dialog.
bool FilterInlineEditor::saveFromDialog(const QString& field) {
    presetName_ = field;
    const auto name = Rules::presetNameToSave(utf8(field));
    // A field that yields no usable name ends quietly here, while a name that is refused gets a
    // message with the reason.
    if (!name) return false;
    if (const auto refusal = Rules::presetNameRefusal(*name)) {
        tellFailure(uiText("Preset speichern"), *refusal);
        return false;
    }
    // Written on the save queue; the list shows the preset once it is on disk, and a save that wrote
    // nothing says why and keeps the name for another try.
    AUPresetStore::save(*name, *inputs_.unit->audioUnit(),
                        [alive = QPointer<FilterInlineEditor>(this), name = *name](std::optional<std::string> failure) {
                            if (!alive) return;
                            // Done before the failure is looked at, so the list matches the store
                            // either way.
                            alive->refreshUserPresets();
                            if (!failure) return;
                            // The member has been cleared by then, so the name comes back from the
                            // callback's own copy.
                            alive->presetName_ = qs(name);
                            alive->tellFailure(uiText("Preset speichern"), Rules::presetSaveFailure(name, *failure));
                        });
    presetName_.clear();
    return true;
}

// Shows the message without blocking, so the store callbacks that report through it can return at
// once; the box deletes itself when closed.
void FilterInlineEditor::tellFailure(const QString& title, const std::string& text) {
    auto* message = new QMessageBox(QMessageBox::Warning, title, qs(text), QMessageBox::Ok, this);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->open();
}

// Shared by the file dialog and by drops. An answer without a name leaves the preset list
// untouched.
void FilterInlineEditor::importFile(const QString& path) {
    // Read and kept on the save queue; the list shows the preset once it is on disk.
    AUPresetStore::importPreset(utf8(path), inputs_.unit->audioUnit(),
                                [alive = QPointer<FilterInlineEditor>(this)](std::optional<std::string> name) {
                                    if (alive && name) alive->refreshUserPresets();
                                });
}

namespace {

// The patterns in brackets follow Qt's name filter form, and import and export offer the same two
// file types.
QString presetFilter() {
    return uiText("Presets") + QStringLiteral(" (*.ferropreset *.plist)");
}

}  // namespace

void FilterInlineEditor::importPreset() {
    auto* dialog = FileDialogs::make(this, uiText("Importieren …"));
    dialog->setNameFilter(presetFilter());
    // Allows one file, which must exist, matching fileSelected and importFile(), which take a
    // single path.
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, &FilterInlineEditor::importFile);
    dialog->open();
}

void FilterInlineEditor::exportPreset() {
    auto* dialog = FileDialogs::make(this, uiText("Exportieren …"), qs(AUPresetStore::exportFileName(inputs_.title)));
    dialog->setNameFilter(presetFilter());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "Hall" becomes "Hall.ferropreset", while
    // "Hall.plist" stays as typed.
    dialog->setDefaultSuffix(QStringLiteral("ferropreset"));
    connect(dialog, &QFileDialog::fileSelected, this, &FilterInlineEditor::exportFile);
    dialog->open();
}

void FilterInlineEditor::exportFile(const QString& path) {
    // Written on the save queue; an export that wrote nothing says why once it has been tried.
    const std::filesystem::path file = utf8(path);
    // The callback copies the path because it can run after this method has returned. Its message
    // names only the last part, "Hall.ferropreset" and not the folders before it, and a successful
    // export says nothing.
    AUPresetStore::exportPreset(file, *inputs_.unit->audioUnit(),
                                [alive = QPointer<FilterInlineEditor>(this), file](std::optional<std::string> failure) {
                                    if (!alive || !failure) return;
                                    alive->tellFailure(uiText("Preset exportieren"),
                                                       Rules::presetExportFailure(file.filename().string(), *failure));
                                });
}

void FilterInlineEditor::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries a URL is let in; whether the file fits is decided only on the drop.
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty()) event->acceptProposedAction();
}

void FilterInlineEditor::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    if (urls.isEmpty()) return;
    // The drop counts as taken even if the file is turned down below. Of several URLs only the
    // first is looked at; the others are ignored.
    event->acceptProposedAction();
    const QUrl& first = urls.front();
    // The local test comes first, since toLocalFile() gives an empty path for a URL that is not a
    // local file.
    if (!first.isLocalFile() || !AUPresetStore::acceptsDroppedFile(utf8(first.toLocalFile()))) return;
    importFile(first.toLocalFile());
}

}  // namespace fw
