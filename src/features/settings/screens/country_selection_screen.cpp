/*
 * Lets the user pick one country preset and applies its currency and tax, either as a step of the
 * first run or later from the settings. The constructor builds the fixed parts once; the tiles
 * between search box and footer are thrown away and rebuilt for each change of the search text.
 * The chosen country lives in selectedCode_ alone: a tile press changes it, and refreshSelection()
 * then brings the info sentence, footer and tile marks in line with it. confirm() takes a copy of
 * the chosen preset, waits for it to be applied, and then moves on, or stays open when the change
 * failed or was refused.
 */
#include "features/settings/screens/country_selection_screen.h"

#include "core/widgets/routes.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/data/country_selection.h"
#include "features/settings/widgets/settings_refusal.h"
#include "core/widgets/keyboard_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tallimor {

namespace {

// %1 takes the currency symbol and %2 the tax display. refreshSelection() shows this sentence and
// keepInfoRoom() measures it, so both must fill it in the same way or the reserved height no
// longer fits the text.
const QString kCountryInfo = QStringLiteral(
    "Choosing your country automatically sets your currency (%1) and tax rate (%2). You can freely change them "
    "anytime in Business Settings.");

QLabel* chip(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("CountryChip"));
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// The tile comes back without a mark, a "selected" property or a click handler. rebuildList()
// connects it, and refreshSelection() has to run before it looks right.
QPushButton* makeTile(const CountryPresetModel& p, QWidget* parent) {
  auto* tile = new QPushButton(parent);
  tile->setObjectName(QStringLiteral("CountryTile"));
  tile->setAccessibleName(p.country);
  // Found by its country, not by its accessible name: that one is read in the
  // shown language.
  tile->setProperty("country", p.country);
  tile->setCursor(Qt::PointingHandCursor);
  // A button takes its size hint from its own text and icon, not from a layout laid on it, so the
  // height for the two lines is set by hand.
  tile->setMinimumHeight(68);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(12);
  auto* flag = new QLabel(p.flag, tile);
  flag->setObjectName(QStringLiteral("CountryFlag"));
  row->addWidget(flag);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* name = new QLabel(p.country, tile);
  name->setObjectName(QStringLiteral("CountryName"));
  // Ignored keeps a long country name from widening the tile; the name takes what room is left,
  // but at least 60 pixels.
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  name->setMinimumWidth(60);
  auto* prefix = new QLabel(p.phonePrefix, tile);
  prefix->setObjectName(QStringLiteral("CountryPrefix"));
  top->addWidget(name, 1);
  top->addWidget(prefix);
  top->addStretch();
  column->addLayout(top);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  chips->addWidget(chip(p.currencySymbol + QStringLiteral(" (") + p.currencyCode + QLatin1Char(')'), tile));
  // A preset with "-" as its tax display gets the chip "Tax: None"; other values are shown as they
  // are.
  chips->addWidget(
      chip(p.taxDisplay == QStringLiteral("-") ? QStringLiteral("Tax: None") : p.taxDisplay, tile));
  chips->addStretch();
  column->addLayout(chips);
  row->addLayout(column, 1);
  auto* mark = new QLabel(tile);
  mark->setObjectName(QStringLiteral("CountryMark"));
  row->addWidget(mark);
  // The labels cover much of the button's face. With this the pointer meets the button itself,
  // wherever on the tile it is.
  for (QLabel* l : tile->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return tile;
}

}  // namespace

CountrySelectionScreen::CountrySelectionScreen(ProviderContainer& ref, Navigator& nav, bool isFirstRun,
                                               QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), isFirstRun_(isFirstRun) {
  setObjectName(QStringLiteral("CountrySelectionScreen"));
  // Without this attribute Qt does not paint a style sheet background on a QWidget subclass.
  setAttribute(Qt::WA_StyledBackground);
  // The colours fill %1 to %5 in order: borders, selection, muted text, chip text, background. The
  // [selected="true"] rules match the property that refreshSelection() sets on the tiles.
  setStyleSheet(
      QStringLiteral(
          "QWidget#CountrySelectionScreen, QWidget#CountryList { background: %5; }"
          "QPushButton#CountryTile { background: white; border: 1px solid %1; border-radius: 12px; text-align: left; }"
          "QPushButton#CountryTile[selected=\"true\"] { border: 2px solid %2; }"
          "QLabel#CountryFlag { font-size: 30px; }"
          "QLabel#CountryName { font-size: 15px; font-weight: 600; color: #212121; }"
          "QLabel#CountryPrefix { font-size: 12px; color: %3; }"
          "QLabel#CountryChip { font-size: 11px; color: %4; background: %5; border-radius: 8px; padding: 2px 8px; }"
          "QLabel#CountryMark { font-size: 20px; color: %3; }"
          "QPushButton#CountryTile[selected=\"true\"] QLabel#CountryMark { color: %2; }"
          "QFrame#CountryInfo { background: #E3F2FD; border-radius: 10px; }"
          "QLabel#CountrySummary { color: %2; font-weight: 700; }"
          "QLineEdit#CountrySearch { border: 1px solid %1; border-radius: 10px; padding: 8px 10px; background: white; }"
          "QFrame#CountryFoot { background: white; border-top: 1px solid %1; }")
          .arg(AppTheme::grey200.name(), AppTheme::brandRed.name(), AppTheme::grey600.name(),
               AppTheme::grey800.name(), AppTheme::grey100.name()));
  auto tr = [&ref](const QString& s) { return ref.read(languageProvider).tr(s); };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setMinimumHeight(56);  // the bar alone holds no height without its back arrow
  bar->setTitle(tr(QStringLiteral("Select Country")));
  bar->titleLabel()->setAlignment(Qt::AlignCenter);
  // The first run gets no back arrow, so the bar offers no way past the choice.
  if (!isFirstRun) connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  outer->addWidget(bar);
  // Only a shop's till hears the back end before the country is taken.
  refusalLine_ = new RefusalLine(this);
  refusalLine_->setVisible(!isFirstRun);
  outer->addWidget(refusalLine_);

  auto* top = new QWidget(this);
  auto* t = new QVBoxLayout(top);
  t->setContentsMargins(16, 12, 16, 8);
  t->setSpacing(10);
  auto* infoBox = new QFrame(top);
  infoBox->setObjectName(QStringLiteral("CountryInfo"));
  auto* infoRow = new QHBoxLayout(infoBox);
  infoRow->addWidget(new QLabel(QStringLiteral("\u2139\uFE0F"), infoBox));
  info_ = new QLabel(infoBox);
  info_->setWordWrap(true);
  // The label's width is known only after layout and changes with the window, so keepInfoRoom() is
  // run from its resize events.
  info_->installEventFilter(this);
  infoRow->addWidget(info_, 1);
  t->addWidget(infoBox);
  search_ = new QLineEdit(top);
  search_->setObjectName(QStringLiteral("CountrySearch"));
  search_->setPlaceholderText(tr(QStringLiteral("Search by country, currency, or dial code...")));
  addClearButton(search_);
  t->addWidget(search_);
  outer->addWidget(top);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  listBody_ = new QWidget(scroll);
  listBody_->setObjectName(QStringLiteral("CountryList"));
  list_ = new QVBoxLayout(listBody_);
  list_->setContentsMargins(16, 4, 16, 12);
  list_->setSpacing(8);
  // Made once and kept as a child of listBody_; rebuildList() only moves it in and out of the
  // layout.
  empty_ = new QLabel(tr(QStringLiteral("No country found matching your search.")), listBody_);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->hide();
  scroll->setWidget(listBody_);
  outer->addWidget(scroll, 1);

  auto* foot = new QFrame(this);
  foot->setObjectName(QStringLiteral("CountryFoot"));
  auto* f = new QVBoxLayout(foot);
  f->setContentsMargins(16, 10, 16, 16);
  auto* footRow = new QHBoxLayout;
  selected_ = new QLabel(foot);
  selected_->setObjectName(QStringLiteral("CountrySelected"));
  summary_ = new QLabel(foot);
  summary_->setObjectName(QStringLiteral("CountrySummary"));
  footRow->addWidget(selected_, 1);
  footRow->addWidget(summary_);
  f->addLayout(footRow);
  button_ = new AppButton(tr(isFirstRun ? QStringLiteral("Continue") : QStringLiteral("Save & Apply")),
                          AppButton::Variant::Primary, foot);
  button_->setFixedHeight(50);
  f->addWidget(button_);
  outer->addWidget(foot);

  // Both values must be set before rebuildList(), which makes tiles from filtered_ and ends by
  // reading the preset behind selectedCode_.
  selectedCode_ = initialCountryCode(ref_);
  filtered_ = CountryPresetModel::presets();
  rebuildList();
  connect(search_, &QLineEdit::textChanged, this, &CountrySelectionScreen::onSearchChanged);
  connect(button_, &QPushButton::clicked, this, [this] { confirm(); });
  focusWhenShown(this, button_);
}

QStringList CountrySelectionScreen::listedCountries() const {
  QStringList names;
  for (const auto& p : filtered_) names << p.country;
  return names;
}

QPushButton* CountrySelectionScreen::tileFor(const QString& country) const {
  for (QPushButton* t : tiles_)
    if (t->property("country").toString() == country) return t;
  return nullptr;
}

// Searching leaves selectedCode_ alone. A chosen country that no longer matches stays in the
// footer, and confirm() still applies it.
void CountrySelectionScreen::onSearchChanged() {
  filtered_ = CountryPresetModel::search(search_->text());
  rebuildList();
}

void CountrySelectionScreen::rebuildList() {
  // deleteLater() leaves the old tiles alive until the event loop runs, so they are hidden at once
  // to keep them from showing among the new ones.
  for (QPushButton* t : tiles_) {
    t->hide();
    t->deleteLater();
  }
  // refreshSelection() walks this list, so no outgoing tile may stay in it. The loop below frees
  // layout items, the old stretch among them, but not their widgets, which is why empty_ can be
  // added again.
  tiles_.clear();
  while (list_->count() > 0) delete list_->takeAt(0);
  empty_->setVisible(filtered_.isEmpty());
  if (filtered_.isEmpty()) list_->addWidget(empty_);
  for (const auto& p : filtered_) {
    QPushButton* tile = makeTile(p, listBody_);
    // The handler needs its own copy, since the next search replaces filtered_ and with it the
    // preset that p refers to.
    const QString code = p.code;
    connect(tile, &QPushButton::clicked, this, [this, code] {
      selectedCode_ = code;
      refusalLine_->takeBack();
      refreshSelection();
    });
    list_->addWidget(tile);
    tiles_ << tile;
  }
  // Takes up the spare height, so a short result stays at the top instead of spreading out.
  list_->addStretch();
  refreshSelection();
}

void CountrySelectionScreen::refreshSelection() {
  const CountryPresetModel& p = highlighted();
  setShownText(info_, kCountryInfo, {p.currencySymbol, shownText(p.taxDisplay)});
  setShownText(selected_, QStringLiteral("Selected: %1"), {p.flag + QLatin1Char(' ') + shownText(p.country)});
  summary_->setText(p.currencySymbol + QStringLiteral(" \u00B7 ") + shownText(p.taxDisplay));
  for (QPushButton* t : tiles_) {
    const bool on = t->property("country").toString() == p.country;
    t->setProperty("selected", on);
    t->findChild<QLabel*>(QStringLiteral("CountryMark"))->setText(on ? QStringLiteral("\u2714") : QStringLiteral("\u25CB"));
    // Qt does not look at property selectors again when a dynamic property changes, so the tile is
    // repolished. Its labels need the same, because the mark's colour depends on the tile's
    // property.
    t->style()->unpolish(t);
    t->style()->polish(t);
    for (QLabel* l : t->findChildren<QLabel*>()) {
      l->style()->unpolish(l);
      l->style()->polish(l);
    }
  }
}

// Measures the sentence for every preset at the present width and reserves the tallest. If the
// fillings need 36 and 54 pixels, the minimum becomes 54 plus the margins, and choosing another
// country does not move the list below.
void CountrySelectionScreen::keepInfoRoom() {
  const int width = info_->contentsRect().width();
  if (width <= 0) return;
  int most = 0;
  for (const CountryPresetModel& p : CountryPresetModel::presets()) {
    const QString text = shownText(kCountryInfo, {p.currencySymbol, shownText(p.taxDisplay)});
    most = std::max(most, info_->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height());
  }
  // The width came from contentsRect(), which leaves the margins out, so they are added back here.
  // The result depends on the width alone, so a resize caused by the new height arrives at the
  // same value and things settle.
  const QMargins m = info_->contentsMargins();
  info_->setMinimumHeight(most + m.top() + m.bottom());
}

bool CountrySelectionScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == info_ && event->type() == QEvent::Resize) keepInfoRoom();
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> CountrySelectionScreen::confirm() {
  // confirm() is public, so the flag guards against a second run during the wait even when the
  // call does not come from the button.
  if (busy_) co_return;
  // The screen can be destroyed while the coroutine waits. self tells whether it was, and the
  // local references stay usable without reading members.
  QPointer<CountrySelectionScreen> self(this);
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  // A copy, so a tile pressed during the wait changes neither what is applied nor what the closing
  // message names.
  const CountryPresetModel preset = highlighted();
  busy_ = true;
  button_->setBusy(true);
  refusalLine_->takeBack();
  std::optional<QString> error;
  if (isFirstRun_) {
    error = co_await applyCountrySelection(ref, preset);
  } else {
    const CountryApplyResult result = co_await applyCountrySelectionWhileWaited(ref, preset);
    // Must come before the refusal branch, which touches members. The check further down serves
    // the first-run path.
    if (!self) co_return;
    if (result.refused) {
      busy_ = false;
      button_->setBusy(false);
      refusalLine_->say(*result.refused);
      co_return;
    }
    error = result.error;
  }
  if (!self) co_return;
  busy_ = false;
  button_->setBusy(false);
  // The screen stays open with its button freed, so the user can try again or pick another
  // country.
  if (error) {
    SnackBar::show(this, QStringLiteral("Could not apply the country: ") + *error, SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (isFirstRun_) {
    nav.replace(routes::languageSelection(ref, true));
    co_return;
  }
  // The pop may take this screen away, so what follows uses only locals, and the message is shown
  // over the navigator.
  nav.pop();
  SnackBar::show(&nav,
                 shownText(QStringLiteral("Country updated to %1! Currency set to %2 and Tax to %3."),
                           {shownText(preset.country), preset.currencySymbol, shownText(preset.taxDisplay)}),
                 SnackBar::Kind::Success, 3000);
}

}  // namespace tallimor
