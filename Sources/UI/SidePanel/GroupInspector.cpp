// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/GroupInspector.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Foundation/Localization.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"
#include "UI/SidePanel/InspectorDial.hpp"
#include "UI/SidePanel/SidePanelControls.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/FerrowaveBrand.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Shows one link group and edits it: gain, mute, name, members, and its removal. The controls
// write to the store, and what the group then holds comes back through refresh(), which reads the
// feed's snapshot; the name field is filled once and left alone. Member rows and the menu of
// candidates are rebuilt only when their uids or names differ from those last shown. If the group
// is already missing at construction, nothing is built, and dial_ tells the later calls so.
QLabel* symbolLabel(const std::string& symbol, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::icon(symbol, color, size).pixmap(size, size));
    return label;
}

}  // namespace

// The store is kept twice: as a reference for the controls, and weakly for the destructor, which
// may run when the store is gone.
GroupInspector::GroupInspector(PatchViewFeed& feed, const UUID& groupID, std::function<void()> onClose, QWidget* parent)
    : InspectorContent(parent),
      feed_(feed),
      store_(feed.store()),
      weakStore_(store_.weakRef()),
      groupID_(groupID),
      onClose_(std::move(onClose)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    const auto found = group();
    // Leaves an empty body; refresh() and the destructor test dial_ before they touch a control.
    if (!found) return;

    QVBoxLayout* groupSection = SidePanelControls::section(*column, localized("GRUPPE"), this);
    auto* levels = new QHBoxLayout;
    levels->setSpacing(34);
    // Covers gains from 0 to 2 and goes back to 1 on a reset.
    dial_ = new InspectorDial({.label = localized("Lautstärke"),
                               .range = {0, 2},
                               .resetValue = 1,
                               .valueText = [](double v) { return gainPercentText(static_cast<float>(v)); },
                               .symbol = std::nullopt,
                               .size = 78},
                              this);
    // Moving the dial only previews the gain; the group's stored value changes in onCommit.
    dial_->onMove = [this](double v) {
        store_.preview(
            {.of = GraphStore::Preview::Of::linkGroup, .id = groupID_, .gain = static_cast<float>(v)});
    };
    dial_->onCommit = [this](double v) { store_.setLinkGroupGain(groupID_, static_cast<float>(v)); };
    levels->addWidget(dial_, 0, Qt::AlignVCenter);
    mute_ = new InspectorSwitch(localized("Stumm"), false, this);
    // The store flips what it holds, whatever this switch showed.
    connect(mute_, &QAbstractButton::clicked, this, [this] { store_.toggleLinkGroupMuted(groupID_); });
    levels->addWidget(mute_, 0, Qt::AlignVCenter);
    levels->addStretch(1);
    groupSection->addLayout(levels);

    auto* naming = new QHBoxLayout;
    naming->setSpacing(10);
    auto* nameLabel = new QLabel(uiText("Name"), this);
    nameLabel->setFont(FerrowaveBrand::systemFont(11));
    SidePanelControls::setTextColor(*nameLabel, GraphUITheme::Drawer::primaryText());
    naming->addWidget(nameLabel);
    name_ = new QLineEdit(qs(found->name), this);
    name_->setPlaceholderText(uiText("Gruppenname"));
    name_->setFont(FerrowaveBrand::systemFont(11));
    name_->setMaximumWidth(220);
    // Only Return renames; the field keeps what was typed.
    connect(name_, &QLineEdit::returnPressed, this, [this] { store_.renameLinkGroup(groupID_, utf8(name_->text())); });
    naming->addWidget(name_, 1);
    naming->addStretch(0);
    groupSection->addLayout(naming);

    members_ = SidePanelControls::section(*column, "", this);
    // The section's heading is item 0 of the layout it returns. It is kept because its text
    // carries the member count and is set at each refresh.
    membersHeading_ = qobject_cast<QLabel*>(members_->itemAt(0)->widget());
    add_ = new QToolButton(this);
    add_->setText(uiText("Mitglied hinzufügen"));
    add_->setIcon(Symbols::icon("plus.circle", Color::fwAccent(), 12));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setAutoRaise(true);
    add_->setFont(FerrowaveBrand::systemFont(11, QFont::Medium));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
                            .arg(Color::fwAccent().name()));
    // Starts empty and belongs to the button; showMembers() fills it.
    add_->setMenu(new QMenu(add_));
    members_->addWidget(add_, 0, Qt::AlignLeft);

    dissolve_ = new QPushButton(Symbols::icon("trash", Color::fwAlert(), 12), uiText("Gruppe auflösen"), this);
    dissolve_->setFont(FerrowaveBrand::systemFont(11.5, QFont::Medium));
    SidePanelControls::setTextColor(*dissolve_, Color::fwAlert());
    // The group goes first; then the inspector closes.
    connect(dissolve_, &QPushButton::clicked, this, [this] {
        // Removing the group sends out a change that can bring this inspector down, so the
        // callback is copied to the stack first and no member is used after the removal.
        const auto close = onClose_;
        store_.removeLinkGroup(groupID_);
        if (close) close();
    });
    SidePanelControls::section(*column, localized("VERWALTUNG"), this)->addWidget(dissolve_, 0, Qt::AlignLeft);
    // Dial, mute switch and member list have been built without the group's values and get them
    // here.
    refresh();
}

// An inspector that goes away in mid-drag gets no commit from its dial, so the running preview is
// ended here. The dial is a child widget and still exists at this point.
GroupInspector::~GroupInspector() {
    if (dial_ && dial_->isDragging())
        if (GraphStore* store = weakStore_.get()) store->endGainPreview();
}

// Returns a copy, so callers don't depend on a pointer into the snapshot.
std::optional<LinkGroup> GroupInspector::group() const {
    const LinkGroup* found = feed_.snapshot().linkGroup(groupID_);
    return found ? std::optional(*found) : std::nullopt;
}

void GroupInspector::refresh() {
    const auto found = group();
    if (!dial_ || !found) return;
    dial_->setValue(found->gain);
    // setChecked() doesn't emit clicked, the signal that toggles the store, so showing the state
    // can't flip it again.
    mute_->setChecked(found->muted);
    membersHeading_->setText(qs(localizedFormat("MITGLIEDER · %lld", static_cast<long long>(found->memberUIDs.size()))));
    showMembers(*found);
}

// Compares before it builds: a refresh that only changes the gain keeps the rows and their
// buttons.
void GroupInspector::showMembers(const LinkGroup& group) {
    const std::optional<LinkGroup> g = group;
    const PatchSnapshot& patch = feed_.snapshot();
    std::vector<std::string> names;
    // Uid and name together make the key: when member "a" is renamed from "Mic" to "Voice",
    // "a\nMic" no longer matches "a\nVoice" and the rows are rebuilt. A new order does the same.
    for (const auto& uid : group.memberUIDs) names.push_back(uid + "\n" + SidePanelRules::memberName(patch, g, uid));
    // The null test covers the first run, when an empty group would equal the still empty
    // shownMembers_.
    if (names != shownMembers_ || !memberRows_) {
        shownMembers_ = names;
        // The rebuild can follow from a click on one of these rows' own remove buttons, so the
        // rows are deleted only after that click has been handled.
        if (memberRows_) memberRows_->deleteLater();
        // The buttons go with the old rows; their pointers must not stay behind.
        removeButtons_.clear();
        memberRows_ = new QWidget(this);
        auto* rows = new QVBoxLayout(memberRows_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        const std::string symbol = group.kind == LinkGroup::Kind::source ? "waveform" : "speaker.wave.2.fill";
        for (const auto& uid : group.memberUIDs) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(symbolLabel(symbol, GraphUITheme::Drawer::secondaryText(), 11, memberRows_));
            auto* name = new QLabel(qs(SidePanelRules::memberName(patch, g, uid)), memberRows_);
            name->setFont(FerrowaveBrand::systemFont(11.5, QFont::Medium));
            SidePanelControls::setTextColor(*name, GraphUITheme::Drawer::primaryText());
            row->addWidget(name, 1);
            auto* remove = new QPushButton(Symbols::icon("minus.circle.fill", Color::withOpacity(Color::fwAlert(), 0.85), 14),
                                           QString(), memberRows_);
            remove->setFlat(true);
            remove->setCursor(Qt::PointingHandCursor);
            remove->setToolTip(uiText("Aus der Gruppe entfernen"));
            remove->setAccessibleName(uiText("Aus der Gruppe entfernen"));
            remove->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
            // The uid is captured by value, since the loop's reference doesn't last until the
            // click.
            connect(remove, &QPushButton::clicked, this, [this, uid] { store_.removeFromLinkGroup(uid); });
            removeButtons_.push_back(remove);
            row->addWidget(remove);
            rows->addLayout(row);
        }
        // Index 1 is right below the heading and above the add button.
        members_->insertWidget(1, memberRows_);
    }

    const auto candidates = SidePanelRules::candidates(patch, g);
    std::vector<std::string> offered;
    for (const auto& uid : candidates) offered.push_back(uid + "\n" + SidePanelRules::memberName(patch, g, uid));
    // Set before the early return, so the button is hidden whenever nobody is left to add.
    add_->setVisible(!candidates.empty());
    // An unchanged offer leaves the menu as it is, even while it is open.
    if (offered == shownCandidates_) return;
    shownCandidates_ = offered;
    QMenu* menu = add_->menu();
    // Deletes the old actions, which the menu owns, along with their connections.
    menu->clear();
    for (const auto& uid : candidates)
        menu->addAction(qs(SidePanelRules::memberName(patch, g, uid)), this,
                        [this, uid] { store_.addToLinkGroup(groupID_, uid); });
}

}  // namespace fw
