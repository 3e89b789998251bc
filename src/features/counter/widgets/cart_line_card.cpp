/*
 * Shows one cart line as a summary row and, once expanded, an editing panel below it. A press or
 * keystroke calls the cart provider with the line's id; the owner hands the resulting line back
 * through update(), which stores it and redraws row and panel from the stored copy. Choices that
 * need a dialog copy the id when it opens and write to the cart when it finishes. The card does
 * not expand itself: it emits signals and follows the `expanded` flag it is given. The owner must
 * call update() after construction, since the constructor leaves the row's texts empty.
 */
#include "features/counter/widgets/cart_line_card.h"

#include "core/platform/clock.h"
#include "core/platform/ui/image_picker.h"
#include "core/state/provider_container.h"
#include "core/utils/image_processing.h"
#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/shown_texts.h"
#include "features/counter/logic/counter_rules.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/utils/daily_product_helper.h"
#include "features/counter/widgets/inline_quantity_editor.h"
#include "features/receipts/logic/bill_charges.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace tallimor {

namespace {

// A line's product name: cut with an ellipsis when the cart is narrower than
// the name (the whole name is its tip), so a long name never widens the line
// past the cart and makes the cart scroll sideways.
class LineNameButton : public QPushButton {
 public:
  explicit LineNameButton(QWidget* parent) : QPushButton(parent) {
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());  // may shrink below its text
  }
  void setName(const QString& name) {
    name_ = name;
    setToolTip(name);
    fit();
  }
  // Asks for the width of the whole name, not of the text now shown: the shown text's width is
  // taken out of the base hint and the name's is put in. With a 120 px hint, 100 px of cut text
  // and a 180 px name this gives 200. Otherwise a name once cut would ask just for its cut width
  // and would not grow back.
  QSize sizeHint() const override {
    const QSize h = QPushButton::sizeHint();
    return {h.width() - fontMetrics().horizontalAdvance(text()) + fontMetrics().horizontalAdvance(name_), h.height()};
  }
  // The fixed 40 px lets the layout squeeze the button below its text; the base class's minimum
  // would hold the full text width.
  QSize minimumSizeHint() const override { return {40, QPushButton::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QPushButton::resizeEvent(e);
    fit();
  }

 private:
  // Padding is what the base hint adds around the text, so the name gets the button's width less
  // that frame, or zero when the button is narrower still. It must call the base sizeHint(), as
  // the override measures the whole name. An unchanged text is not set again, which spares another
  // layout pass from inside a resize.
  void fit() {
    const int padding = QPushButton::sizeHint().width() - fontMetrics().horizontalAdvance(text());
    const QString shown = fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, width() - padding));
    if (shown != text()) setText(shown);
  }
  QString name_;
};


const QStringList& quickTexts() {
  static const QStringList t{QStringLiteral("Happy Birthday"), QStringLiteral("Happy Anniversary"),
                             QStringLiteral("Happy New Year"), QStringLiteral("Congratulations"),
                             QStringLiteral("Best Wishes")};
  return t;
}

// These words are stored on the line as they stand, and chooseReference() compares against
// "Catalogue": a new spelling has to be changed in both places.
const QStringList& referenceOptions() {
  static const QStringList r{QStringLiteral("WhatsApp"), QStringLiteral("Catalogue"), QStringLiteral("Ask Customer"),
                             QStringLiteral("Chef Choice")};
  return r;
}

// The plain format shows a "<" in a text as typed, where a label's default would try to detect
// rich text.
QLabel* plainLabel(const QString& text, const char* name, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  return l;
}

// A glyph is no name: the tip says what a press does, to the pointer and to a
// screen reader; a finger needs 40 px each way.
QToolButton* roundButton(const QString& glyph, const QString& tip, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(glyph);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setMinimumSize(40, 40);
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  // Without focus of its own, a pressed button leaves the caret in the field being typed in.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// An absent and a zero charge both give an empty text, so the charge field shows its placeholder
// instead of a 0.
QString chargeText(const std::optional<double>& charge) {
  return charge && *charge != 0 ? moneyText(*charge) : QString();
}

}  // namespace

// Builds the summary row alone; the panel waits for the first expansion. Object names take the id
// given here, while the handlers read `line_` when pressed and so act on the line last passed to
// update().
CartLineCard::CartLineCard(ProviderContainer& ref, const CartItem& line, QWidget* parent)
    : Card(parent), ref_(ref), line_(line) {
  setProperty("role", QStringLiteral("cartLine"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  badge_ = plainLabel({}, "CartLineBadge", this);
  badge_->setFixedWidth(28);
  badge_->setAlignment(Qt::AlignCenter);
  row->addWidget(badge_);

  auto* nameBlock = new QVBoxLayout;
  nameBlock->setSpacing(2);
  // Held as a plain QPushButton in the header; refreshSummary() casts it back, so it must stay a
  // LineNameButton.
  name_ = new LineNameButton(this);
  name_->setObjectName(QStringLiteral("cart_name_") + line.id);
  name_->setProperty("role", QStringLiteral("lineName"));
  showAsIs(name_);
  name_->setFlat(true);
  name_->setCursor(Qt::PointingHandCursor);
  name_->setFocusPolicy(Qt::NoFocus);
  name_->setMinimumHeight(40);  // it opens the line's details: a target, not only its name
  connect(name_, &QPushButton::clicked, this, [this] { emit expandToggled(line_.id); });
  nameBlock->addWidget(name_);
  auto* sub = new QHBoxLayout;
  details_ = plainLabel({}, "CartLineDetails", this);
  offer_ = plainLabel({}, "CartLineOffer", this);
  sub->addWidget(details_);
  sub->addWidget(offer_);
  sub->addStretch();
  nameBlock->addLayout(sub);
  row->addLayout(nameBlock, 1);

  auto* minus = roundButton(QStringLiteral("\u2212"), QStringLiteral("One less"), QStringLiteral("cart_minus_") + line.id, this);
  minus->setProperty("tone", QStringLiteral("red"));
  connect(minus, &QToolButton::clicked, this, [this] { ref_.read(cartProvider).decreaseQuantity(line_.id); });
  row->addWidget(minus);
  quantity_ = new InlineQuantityEditor(line.quantity, this);
  quantity_->setObjectName(QStringLiteral("cart_qty_") + line.id);
  connect(quantity_, &InlineQuantityEditor::quantityChanged, this,
          [this](qint64 q) { ref_.read(cartProvider).updateItemQuantity(line_.id, q); });
  connect(quantity_, &InlineQuantityEditor::removeRequested, this,
          [this] { ref_.read(cartProvider).removeItem(line_.id); });
  row->addWidget(quantity_);
  auto* plus = roundButton(QStringLiteral("+"), QStringLiteral("One more"), QStringLiteral("cart_plus_") + line.id, this);
  plus->setProperty("tone", QStringLiteral("green"));
  connect(plus, &QToolButton::clicked, this, [this] { ref_.read(cartProvider).addItem(line_); });
  row->addWidget(plus);
  amount_ = plainLabel({}, "CartLineAmount", this);
  amount_->setMinimumWidth(64);
  amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(amount_);
  column->addLayout(row);
}

void CartLineCard::update(const CartItem& line, const CartLineContext& context) {
  // `shown_` lets the first call through even when it brings the very line the constructor stored;
  // without it the row would stay blank.
  if (shown_ && line == line_ && context == context_) return;
  shown_ = true;
  // Line and context are stored before the refreshes, which take no arguments and read these
  // members.
  line_ = line;
  context_ = context;
  quantity_->setQuantity(line.quantity);
  refreshSummary();
  // The panel is built at the first expansion and from then on just hidden, so its fields outlive
  // a collapse. A collapsed panel is not refreshed; reopening changes `expanded`, which gets past
  // the equality test above and brings it up to date.
  if (context.expanded && !panel_) buildPanel();
  if (panel_) {
    panel_->setVisible(context.expanded);
    if (context.expanded) refreshPanel();
  }
}

void CartLineCard::refreshSummary() {
  // A daily line gets the moon for Evening and the sun for anything else, a missing session
  // included; other lines get the cake.
  const bool daily = counter::isDailyProduct(line_, context_.categories);
  badge_->setText(daily ? (line_.dailySession == daily::kEvening ? QStringLiteral("\U0001F319")
                                                                  : QStringLiteral("\u2600"))
                        : QStringLiteral("\U0001F382"));
  static_cast<LineNameButton*>(name_)->setName(counter::displayName(line_.name));
  const double unit = line_.price + line_.modifierPrice.value_or(0);
  // The design charge is billed once on the line and counted in the
  // subtotal: the line shows it, so the lines add up to the subtotal even
  // with the line's editor closed.
  const double design = line_.designingCharge.value_or(0);
  details_->setText(QString::number(line_.quantity) + QStringLiteral(" x ") + context_.currency +
                    moneyAmountText(unit) +
                    (design > 0 ? QStringLiteral(" + ") + context_.currency + moneyAmountText(design) : QString()));
  const bool offer = line_.itemOffer && *line_.itemOffer > 0;
  offer_->setVisible(offer);
  if (offer) offer_->setText(percentText(*line_.itemOffer) + QStringLiteral("% OFF"));
  // The sum is taken in paise and turned back into rupees at the end, so the parts add up in the
  // smallest unit. Price 450 with modifier 50, quantity 2 and design charge 100 shows "2 x 500 +
  // 100" and gives 50000 * 2 + 10000 = 110000 paise, or 1100 rupees. The quantity multiplies the
  // modifier but not the design charge, and the offer does not enter this sum.
  amount_->setText(context_.currency + moneyAmountText(rupeesOf(paiseOf(unit) * line_.quantity + paiseOf(design))));
}

// Creates the widgets and their connections once; update() calls refreshPanel() right after to
// fill them. The writing and charge fields are the exception: they take their text from the line
// here, and refreshPanel() leaves them alone so that the caret is not disturbed.
void CartLineCard::buildPanel() {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("cart_panel_") + line_.id);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 6, 0, 0);
  column->setSpacing(8);

  sessionBox_ = new QFrame(panel_);
  sessionBox_->setObjectName(QStringLiteral("SessionBox"));
  auto* sb = new QVBoxLayout(sessionBox_);
  auto* sessionTitle = new QHBoxLayout;
  sessionTitle->addWidget(plainLabel(QStringLiteral("\U0001F552 Daily Product Session (Mandatory)"), "SessionTitle",
                                     sessionBox_));
  sessionSelected_ = plainLabel({}, "SessionSelected", sessionBox_);
  sessionTitle->addStretch();
  sessionTitle->addWidget(sessionSelected_);
  sb->addLayout(sessionTitle);
  auto* sessions = new QHBoxLayout;
  morning_ = new ChoiceChip(QStringLiteral("\u2600 Morning"), sessionBox_);
  morning_->setObjectName(QStringLiteral("session_morning"));
  evening_ = new ChoiceChip(QStringLiteral("\U0001F319 Evening"), sessionBox_);
  evening_->setObjectName(QStringLiteral("session_evening"));
  for (ChoiceChip* chip : {morning_, evening_}) {
    const QString session = chip == morning_ ? daily::kMorning : daily::kEvening;
    connect(chip, &QPushButton::clicked, this, [this, session] {
      // A line without a stored session counts as being in the suggested one, the same fallback
      // refreshPanel() uses to mark a chip, so the marked chip and this test agree within the same
      // part of the day.
      const QString current = line_.dailySession.value_or(daily::getAutoSuggestedDailySession());
      if (session == current) {
        refreshPanel();  // a chip press never unselects the current session
        return;
      }
      // The old id is copied before the cart call, so the signal names the id the line had when
      // pressed, whatever the call changes. The new id has the form of formatDailyProductId: "Bun
      // (Morning)" moved to Evening becomes "Bun__Evening".
      const QString oldId = line_.id;
      const QString newId = daily::getBaseItemName(line_.name) + QStringLiteral("__") + session;
      ref_.read(cartProvider).updateDailySession(oldId, session);
      emit sessionMoved(oldId, newId);
    });
    sessions->addWidget(chip);
  }
  sessions->addStretch();
  sb->addLayout(sessions);
  column->addWidget(sessionBox_);

  cakeParts_ = new QWidget(panel_);
  auto* cake = new QVBoxLayout(cakeParts_);
  cake->setContentsMargins(0, 0, 0, 0);
  auto* writingRow = new QHBoxLayout;
  writing_ = new QLineEdit(line_.customText.value_or(QString()), cakeParts_);
  writing_->setObjectName(QStringLiteral("cart_text_") + line_.id);
  writing_->setPlaceholderText(QStringLiteral("\u270E Enter text to write on Cake (Whiteboard)"));
  // textEdited fires for typing but not for setText() or clear(). Code that changes this field
  // itself, as insertQuickText() and cancelWriting() do, must therefore write to the cart as well.
  connect(writing_, &QLineEdit::textEdited, this,
          [this](const QString& t) { ref_.read(cartProvider).updateCustomText(line_.id, t); });
  writingRow->addWidget(writing_, 1);
  auto* cancel = roundButton(QStringLiteral("\u2715"), QStringLiteral("Clear the cake text"), QStringLiteral("cart_text_cancel_") + line_.id, cakeParts_);
  cancel->setProperty("tone", QStringLiteral("red"));
  connect(cancel, &QToolButton::clicked, this, &CartLineCard::cancelWriting);
  writingRow->addWidget(cancel);
  cake->addLayout(writingRow);

  // Created without a parent because the scroll area takes ownership in setWidget() below.
  auto* chipsRow = new QWidget;
  auto* chips = new QHBoxLayout(chipsRow);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->addWidget(plainLabel(QStringLiteral("Quick Text:"), "QuickTextLabel", chipsRow));
  for (const QString& q : quickTexts()) {
    auto* chip = new ChoiceChip(q, chipsRow);
    // Words the shop writes on the cake as customers ask for them, in the
    // words they ask in: never looked up in the shown language.
    showAsIs(chip);
    // A quick text is an action, not a choice: the chip must not stay marked after a press.
    chip->setCheckable(false);
    // The writing field keeps its selection only while the focus stays there.
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setObjectName(QStringLiteral("quick_") + q);
    connect(chip, &QPushButton::clicked, this, [this, q] { insertQuickText(q); });
    chips->addWidget(chip);
  }
  chips->addStretch();
  auto* scroller = new QScrollArea(cakeParts_);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidget(chipsRow);
  // Measured after the chips are in, since the row's hint depends on them. The fixed height keeps
  // the scroller to one row; further chips are reached sideways.
  scroller->setFixedHeight(chipsRow->sizeHint().height() + 14);
  cake->addWidget(scroller);
  column->addWidget(cakeParts_);

  auto* noteRow = new QHBoxLayout;
  note_ = new QPushButton(panel_);
  note_->setObjectName(QStringLiteral("cart_note_") + line_.id);
  note_->setProperty("role", QStringLiteral("noteBox"));
  note_->setFocusPolicy(Qt::NoFocus);
  note_->setMinimumHeight(40);  // a finger opens the note from here
  connect(note_, &QPushButton::clicked, this, [this] { emit noteRequested(line_.id); });
  noteRow->addWidget(note_, 1);
  modifier_ = new QComboBox(panel_);
  modifier_->setObjectName(QStringLiteral("cart_modifier_") + line_.id);
  modifier_->setPlaceholderText(QStringLiteral("Select Modifier"));
  // `activated` fires for a choice by the user, not for the clear() and setCurrentIndex() in
  // refreshPanel(). With currentIndexChanged each refresh would write to the cart.
  connect(modifier_, &QComboBox::activated, this, [this](int index) {
    const QString name = modifier_->itemData(index).toString();
    auto& cart = ref_.read(cartProvider);
    // The "None" entry carries an empty name as its data; it clears modifier and price together so
    // that no price stays behind without its modifier.
    if (name.isEmpty()) {
      cart.updateModifiers(line_.id, std::nullopt, std::nullopt);
      return;
    }
    // The entry holds just the name, so the price is looked up in the current options. The first
    // option of that name wins, as it does when refreshPanel() selects the entry; a name no longer
    // offered leaves the cart unchanged.
    for (const auto& o : counter::modifierOptions(line_, context_.categories, context_.modifiers)) {
      if (o.name == name) {
        cart.updateModifiers(line_.id, o.name, o.price);
        return;
      }
    }
  });
  noteRow->addWidget(modifier_, 1);
  column->addLayout(noteRow);

  auto* cakeMore = new QWidget(panel_);
  cakeMore->setObjectName(QStringLiteral("CakeDetails"));
  auto* more = new QVBoxLayout(cakeMore);
  more->setContentsMargins(0, 0, 0, 0);
  reference_ = new QComboBox(cakeMore);
  reference_->setObjectName(QStringLiteral("cart_reference_") + line_.id);
  reference_->setPlaceholderText(QStringLiteral("\U0001F516 Reference"));
  // Entries read in the shown language; the line keeps the English word.
  connect(reference_, &QComboBox::activated, this,
          [this](int index) { chooseReference(reference_->itemData(index).toString()); });
  more->addWidget(reference_);

  auto* imageRow = new QHBoxLayout;
  thumbnail_ = new QLabel(cakeMore);
  thumbnail_->setObjectName(QStringLiteral("ReferenceThumbnail"));
  thumbnail_->setFixedSize(50, 50);
  thumbnail_->setAlignment(Qt::AlignCenter);
  imageRow->addWidget(thumbnail_);
  removeImage_ = roundButton(QStringLiteral("\u2715"), QStringLiteral("Remove the image"), QStringLiteral("cart_image_remove_") + line_.id, cakeMore);
  removeImage_->setProperty("tone", QStringLiteral("red"));
  // Removal stores an empty text, not an absent value; refreshPanel() treats both as no picture.
  connect(removeImage_, &QToolButton::clicked, this,
          [this] { ref_.read(cartProvider).updateReferenceImageBase64(line_.id, QString()); });
  imageRow->addWidget(removeImage_, 0, Qt::AlignTop);
  imageButton_ = new AppButton(QString(), AppButton::Variant::Secondary, cakeMore);
  imageButton_->setObjectName(QStringLiteral("cart_image_") + line_.id);
  connect(imageButton_, &QPushButton::clicked, this, &CartLineCard::chooseImage);
  imageRow->addWidget(imageButton_);
  imageRow->addStretch();
  more->addLayout(imageRow);

  auto* pickup = new QHBoxLayout;
  date_ = new QPushButton(cakeMore);
  date_->setObjectName(QStringLiteral("cart_date_") + line_.id);
  date_->setProperty("role", QStringLiteral("pickField"));
  date_->setMinimumHeight(40);
  connect(date_, &QPushButton::clicked, this, &CartLineCard::chooseDate);
  time_ = new QPushButton(cakeMore);
  time_->setObjectName(QStringLiteral("cart_time_") + line_.id);
  time_->setProperty("role", QStringLiteral("pickField"));
  time_->setMinimumHeight(40);
  connect(time_, &QPushButton::clicked, this, &CartLineCard::chooseTime);
  auto* chargeBox = new QWidget(cakeMore);
  auto* cb = new QHBoxLayout(chargeBox);
  cb->setContentsMargins(0, 0, 0, 0);
  cb->addWidget(plainLabel(QString::fromUtf8("\u20B9 "), "ChargePrefix", chargeBox));
  charge_ = new QLineEdit(chargeText(line_.designingCharge), chargeBox);
  charge_->setObjectName(QStringLiteral("cart_charge_") + line_.id);
  charge_->setPlaceholderText(QStringLiteral("Design Charge"));
  // The hint is the field's only label: it is never cut.
  charge_->setMinimumWidth(charge_->fontMetrics().horizontalAdvance(shownText(charge_->placeholderText())) + 20);
  connect(charge_, &QLineEdit::textEdited, this, [this](const QString& t) {
    ref_.read(cartProvider).updateDesigningCharge(line_.id, counter::numberOrZero(t));
  });
  cb->addWidget(charge_, 1);
  pickup->addWidget(date_, 1);
  pickup->addWidget(time_, 1);
  more->addLayout(pickup);
  // On a line of its own: beside the date and time the three together are
  // wider than the cart, which then scrolls sideways to reach them.
  more->addWidget(chargeBox);
  column->addWidget(cakeMore);

  hall_ = new AppButton(QStringLiteral("\U0001F3DB Book Party Hall for this Order"), AppButton::Variant::Secondary,
                        panel_);
  hall_->setObjectName(QStringLiteral("cart_hall_") + line_.id);
  connect(hall_, &QPushButton::clicked, this, &CartLineCard::hallRequested);
  column->addWidget(hall_);

  // The cast relies on the constructor having installed a QVBoxLayout; the panel lands below the
  // summary row.
  static_cast<QVBoxLayout*>(layout())->addWidget(panel_);
}

// Brings the panel in line with `line_` and `context_`, except for the text of the writing and
// charge fields. Sections are shown or hidden by product kind: the session box for daily products,
// the writing and cake details for cakes, while note and modifier stay for both.
void CartLineCard::refreshPanel() {
  const bool daily = counter::isDailyProduct(line_, context_.categories);
  const bool cake = counter::isStrictCake(line_, context_.categories);
  sessionBox_->setVisible(daily);
  if (daily) {
    const QString current = line_.dailySession.value_or(daily::getAutoSuggestedDailySession());
    sessionSelected_->setText(QStringLiteral("Selected: ") + current);
    morning_->setChecked(current == daily::kMorning);
    evening_->setChecked(current == daily::kEvening);
  }
  cakeParts_->setVisible(cake);
  // This container has no member and is found by the object name set in buildPanel(). The result
  // is used unchecked, so both names must match.
  panel_->findChild<QWidget*>(QStringLiteral("CakeDetails"))->setVisible(cake);
  hall_->setVisible(cake && context_.firstCake);

  const QString note = line_.note.value_or(QString());
  note_->setText(QStringLiteral("\U0001F4DD ") + (note.isEmpty() ? QStringLiteral("Note (e.g. No nuts)") : note) +
                 QStringLiteral("  \u25BE"));
  note_->setProperty("empty", note.isEmpty());

  const auto options = counter::modifierOptions(line_, context_.categories, context_.modifiers);
  // The list is rebuilt on each refresh, as options and prices come with the line and the context.
  modifier_->clear();
  modifier_->addItem(shownText(QStringLiteral("None")), QString());
  // Stays -1 when no modifier is chosen or the chosen one is not offered, which shows the "Select
  // Modifier" placeholder rather than "None". Since "None" takes index 0, the second option gets
  // index 2: count() is 3 just after it is added.
  int shown = -1;
  for (const auto& o : options) {
    modifier_->addItem(o.name + QStringLiteral(" (+\u20B9") + o.priceText + QLatin1Char(')'), o.name);
    if (line_.selectedModifier == o.name && shown < 0) shown = modifier_->count() - 1;
  }
  modifier_->setCurrentIndex(shown);

  QStringList refs = referenceOptions();
  // A stored reference outside the four fixed words, such as "Catalogue - 12", is appended as a
  // fifth entry, so that index 4 can show it. Without this indexOf() would give -1 and the box
  // would look unset.
  if (line_.reference && !refs.contains(*line_.reference)) refs.append(*line_.reference);
  reference_->clear();
  for (const QString& r : refs) reference_->addItem(shownText(r), r);
  reference_->setCurrentIndex(line_.reference ? int(refs.indexOf(*line_.reference)) : -1);

  const QString image = line_.referenceImageBase64.value_or(QString());
  thumbnail_->setVisible(!image.isEmpty());
  removeImage_->setVisible(!image.isEmpty());
  if (!image.isEmpty()) {
    // Pictures arrive with online orders too: capped before and while decoding.
    const std::optional<QByteArray> bytes = safeBase64Decode(image);
    // Text that is not valid base64 and bytes that are no readable picture both end in the warning
    // sign below; the remove button is visible in either case.
    const std::optional<QImage> decoded = bytes ? decodeReceiptImage(*bytes) : std::nullopt;
    if (decoded) {
      const QImage& picture = *decoded;
      thumbnail_->setProperty("broken", false);
      // The picture is scaled until it covers the square, then cut from its top left corner: 200 x
      // 100 becomes 100 x 50, of which the left 50 x 50 is kept.
      thumbnail_->setPixmap(QPixmap::fromImage(
          picture.scaled(50, 50, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 50, 50)));
    } else {
      thumbnail_->setProperty("broken", true);
      thumbnail_->setText(QStringLiteral("\u26A0"));
      thumbnail_->setToolTip(QStringLiteral("The picture cannot be shown"));
    }
  }
  imageButton_->setText(QStringLiteral("\U0001F4F7 ") +
                        (image.isEmpty() ? QStringLiteral("Reference Image") : QStringLiteral("Change Image")));
  date_->setText(QStringLiteral("\U0001F4C5 ") +
                 (line_.pickupDate ? shown_dates::longDay(line_.pickupDate->date())
                                   : QStringLiteral("Select Date")));
  time_->setText(QStringLiteral("\U0001F552 ") + line_.pickupTime.value_or(QStringLiteral("Select Time")));
  // A part scrolled out of sight is not repainted: its new words are looked
  // up now, for a screen reader and for when it is scrolled to.
  for (QWidget* w : {static_cast<QWidget*>(imageButton_), static_cast<QWidget*>(date_), static_cast<QWidget*>(time_)})
    shown_texts::relabel(w);
}

void CartLineCard::insertQuickText(const QString& chip) {
  // Without a selection, start and end are both the caret, so the words go in there; with one, the
  // range spans the selected text. Selecting the first four letters passes 0 and 4.
  const bool selected = writing_->hasSelectedText();
  const int start = selected ? writing_->selectionStart() : writing_->cursorPosition();
  const int end = selected ? writing_->selectionEnd() : start;
  const counter::TextAndCaret next = counter::insertQuickText(writing_->text(), start, end, chip);
  writing_->setText(next.text);
  // setText() moves the caret to the end, so it is placed afterwards. The cart is then told
  // directly, because setText() raises no textEdited.
  writing_->setCursorPosition(next.caret);
  ref_.read(cartProvider).updateCustomText(line_.id, next.text);
}

// Drops the writing, the note and the design charge, and leaves reference, picture and pick-up
// time as they are. The two fields are emptied by hand since refreshPanel() does not touch them.
// The panel closes when the owner answers the signal with `expanded` off.
void CartLineCard::cancelWriting() {
  writing_->clear();
  charge_->clear();
  auto& cart = ref_.read(cartProvider);
  // Copied so that the three cart calls and the signal name the same line, even if `line_` is
  // replaced in between.
  const QString id = line_.id;
  cart.updateCustomText(id, QString());
  cart.updateNote(id, QString());
  cart.updateDesigningCharge(id, 0);
  emit collapseRequested(id);
}

// Stores the chosen word at once, except for "Catalogue", which first asks for a number. An entry
// already reading "Catalogue - 12" is not equal to that word and is stored without a dialog.
void CartLineCard::chooseReference(const QString& option) {
  if (option != QLatin1String("Catalogue")) {
    ref_.read(cartProvider).updateReference(line_.id, option);
    return;
  }
  auto* d = new AppDialog(this, QStringLiteral("Enter Catalogue Number"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("CatalogueNumberDialog"));
  auto* field = new QLineEdit(d);
  field->setObjectName(QStringLiteral("CatalogueNumber"));
  field->setPlaceholderText(QStringLiteral("Catalogue Number"));
  d->setBody(field);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  // open() returns at once, so the id is copied for the handler that runs later. The field can
  // still be read there: a dialog deleted on close goes through deleteLater(), after `finished`
  // has been delivered.
  const QString id = line_.id;
  connect(d, &QDialog::finished, this, [this, id, field](int code) {
    // A dismissed dialog counts like an empty number: both store plain "Catalogue", while a typed
    // 12 gives "Catalogue - 12".
    const QString typed = code == QDialog::Accepted ? field->text() : QString();
    ref_.read(cartProvider)
        .updateReference(id, typed.isEmpty() ? QStringLiteral("Catalogue") : QStringLiteral("Catalogue - ") + typed);
  });
  d->open();
}

void CartLineCard::chooseImage() {
  auto* d = new AppDialog(this, QStringLiteral("Select Image Source"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("ImageSourceDialog"));
  // The 1 and 2 are the dialog's result codes, tested again in the `finished` handler; any other
  // code, such as a dismissal, fetches nothing.
  d->addButton(QStringLiteral("Camera"), 1)->setObjectName(QStringLiteral("SourceCamera"));
  d->addButton(QStringLiteral("Gallery"), 2)->setObjectName(QStringLiteral("SourceGallery"));
  const QString id = line_.id;
  // The picture is fetched outside the dialog's handler so that the dialog
  // has closed before the picker opens.
  auto fetch = [](QPointer<CartLineCard> self, ProviderContainer* ref, QString id,
                  ImagePicker::Source source) -> QCoro::Task<void> {
    QString error;
    try {
      const std::optional<QByteArray> bytes = co_await ImagePicker::instance().pick(source, self);
      // No bytes means that no picture was picked; this ends quietly, without a message.
      if (!bytes) co_return;
      const QByteArray small = shrinkPicture(*bytes);
      // Tested after the wait: when the card is gone, the picture is dropped and the cart is not
      // touched.
      if (!self) co_return;
      ref->read(cartProvider).updateReferenceImageBase64(id, QString::fromLatin1(small.toBase64()));
      co_return;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    if (self) emit self->message(QStringLiteral("Could not access camera/gallery: ") + error + QStringLiteral(". Try again."));
  };
  connect(d, &QDialog::finished, this, [this, id, fetch](int code) {
    if (code != 1 && code != 2) return;
    fetch(QPointer<CartLineCard>(this), &ref_, id, code == 1 ? ImagePicker::Source::Camera : ImagePicker::Source::Gallery);
  });
  d->open();
}

void CartLineCard::chooseDate() {
  auto* d = new AppDialog(this, QStringLiteral("Select Date"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("PickupDateDialog"));
  auto* calendar = new QCalendarWidget(d);
  calendar->setObjectName(QStringLiteral("PickupCalendar"));
  const QDateTime now = Clock::instance().now();
  // The limits are set before the selection, which has to lie within them: today up to 365 days
  // ahead. A line without a date starts at today.
  calendar->setMinimumDate(now.date());
  calendar->setMaximumDate(now.addDays(365).date());
  calendar->setSelectedDate(line_.pickupDate ? line_.pickupDate->date() : now.date());
  steadyCalendar(calendar);
  d->setBody(calendar);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  const QString id = line_.id;
  connect(d, &QDialog::finished, this, [this, id, calendar](int code) {
    // Stored as midnight of the chosen day; the hour is kept apart, as the text in pickupTime.
    if (code == QDialog::Accepted)
      ref_.read(cartProvider).updatePickupDate(id, QDateTime(calendar->selectedDate(), QTime(0, 0)));
  });
  d->open();
}

void CartLineCard::chooseTime() {
  auto* d = new AppDialog(this, QStringLiteral("Select Time"));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("PickupTimeDialog"));
  auto* edit = new QTimeEdit(d);
  edit->setObjectName(QStringLiteral("PickupTime"));
  // The clock the shop chose, and always 24 hours in a language that reads no AM and PM.
  const QString format =
      shown_texts::timesIn24Hours(context_.is24Hour) ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP");
  edit->setDisplayFormat(format);
  const std::optional<QTime> stored = counter::parsePickupTime(line_.pickupTime.value_or(QString()));
  const QTime now = Clock::instance().now().time();
  // A missing or unreadable stored time falls back to the current hour and minute, with the
  // seconds dropped.
  edit->setTime(stored.value_or(QTime(now.hour(), now.minute())));
  d->setBody(edit);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  const QString id = line_.id;
  // The format is captured so that the stored text reads as the editor showed it: five past five
  // in the afternoon becomes "17:05" or "5:05 PM". The next opening parses that text again, so
  // both forms must stay readable to parsePickupTime().
  connect(d, &QDialog::finished, this, [this, id, edit, format](int code) {
    if (code == QDialog::Accepted) ref_.read(cartProvider).updatePickupTime(id, edit->time().toString(format));
  });
  d->open();
}

}  // namespace tallimor
