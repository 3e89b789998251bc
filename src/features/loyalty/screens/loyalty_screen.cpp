/*
 * Shows loyalty points in three tabs: one customer's card with a redemption form, a table of the
 * stored customers, and the settings form. The screen holds the selected customer row; a table
 * click or a successful search passes it a row, which it hands on to the customer view to redraw
 * from. Redemption reads the stored balance again, writes the new one and reports the changed row
 * through the same callback as a search. Database work runs in coroutines that hold a QPointer to
 * their widget and leave it alone if it was destroyed during a wait.
 */
#include "features/loyalty/screens/loyalty_screen.h"

#include "core/utils/number_text.h"
#include "core/database/database_helper.h"
#include "core/database/sql_support.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/page_parts.h"
#include "features/customers/logic/customer_messages.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/plain_label.h"
#include "core/widgets/row_button_delegate.h"

#include <QColor>
#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QAbstractTableModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tallimor {
namespace {

// Goes through text, so a stored number and a numeric string both work: 250 and " 250 " give 250.
// No customer, a missing or null field and text that is no whole number all count as 0, so callers
// need no check of their own.
qint64 pointsOf(const std::optional<QVariantMap>& row) {
  if (!row) return 0;
  bool ok = false;
  const qint64 v = row->value(QStringLiteral("loyalty_points")).toString().trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

// The stored customers with their points, as table rows; the edit and
// delete marks are painted by the view's button delegate.
class LoyaltyCustomersModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // An equal list leaves the model alone, so a view keeps its selection and scroll position.
  // Otherwise the assignment must stay between the two reset calls, because the row count may
  // change and the view's old indexes stop being valid.
  void setRows(const QList<QVariantMap>& rows) {
    if (rows == rows_) return;
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  // Needs 0 <= r < rowCount(), as QList::at does. The reference points into rows_ and holds only
  // until setRows() replaces the list, so copy the row to keep it longer.
  const QVariantMap& row(int r) const { return rows_.at(r); }

  // The table is flat: a valid parent is a cell, and cells have no children, so both counts answer
  // 0 for one.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"S. No.", "Customer Name", "Mobile Number", "Points Earned", "Edit", "Delete"};
    return section >= 0 && section < 6 ? QString::fromLatin1(titles[section]) : QVariant();
  }
  // Serves the display text and the colours of the two marks; other roles get an empty variant.
  // The first column counts positions in the list from 1, so it follows the order of the query and
  // is not the customer's id.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const QVariantMap& row = rows_.at(index.row());
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
        case 0: return QString::number(index.row() + 1);
        case 1: return row.value(QStringLiteral("full_name")).toString();
        case 2: return row.value(QStringLiteral("mobile_number")).toString();
        case 3: return QString::number(pointsOf(row));
        case 4: return QStringLiteral("\u270E");
        case 5: return QString::fromUtf8("\U0001F5D1");
      }
    }
    if (role == Qt::ForegroundRole && index.column() == 4) return QColor(0x15, 0x65, 0xc0);
    if (role == Qt::ForegroundRole && index.column() == 5) return QColor(0xc6, 0x28, 0x28);
    return {};
  }

 private:
  QList<QVariantMap> rows_;
};

// A card with a numbered heading over a scrolling body.
QWidget* headedCard(const QString& heading, QWidget* body) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("loyaltyCard"));
  // The rule names the card by its object name, so the border and background do not spread to the
  // labels and fields inside it.
  card->setStyleSheet(QStringLiteral("#loyaltyCard{background:white; border:1px solid #e0e0e0; border-radius:12px;}"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* head = wrappedLabel(heading, QStringLiteral("background:#263238; color:white; font-weight:700; padding:10px 14px;"
                                             "border-top-left-radius:12px; border-top-right-radius:12px;"));
  col->addWidget(head);
  auto* area = new QScrollArea;
  area->setWidget(body);
  // Lets the body follow the width of the viewport; without it the scroll area would leave the
  // body at its own size.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  col->addWidget(area, 1);
  auto* page = new QWidget;
  auto* pc = new QVBoxLayout(page);
  pc->setContentsMargins(12, 12, 12, 12);
  pc->addWidget(card);
  return page;
}

const QString kGreen = QStringLiteral("#2e7d32");
const QString kIndigo = QStringLiteral("#3949ab");
const QString kGrey = QStringLiteral("#757575");

}  // namespace

// ---------------------------------------------------------------- star

PulsatingStar::PulsatingStar(bool isActive, bool isGift, QWidget* parent)
    : QWidget(parent), active_(isActive), gift_(isGift) {
  setObjectName(QStringLiteral("PulsatingStar"));
  auto* group = new QSequentialAnimationGroup(this);
  // Two legs of 800 ms run one after the other, 1.0 to 1.2 and back, so a full pulse takes 1.6 s.
  // Each leg starts at the value where the other ends, which keeps the size from jumping when the
  // group repeats.
  for (auto [from, to] : {std::pair{1.0, 1.2}, std::pair{1.2, 1.0}}) {
    auto* a = new QVariantAnimation(group);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(800);
    a->setEasingCurve(QEasingCurve::InOutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      scale_ = v.toDouble();
      update();
    });
    group->addAnimation(a);
  }
  // -1 repeats the pulse until setActive(false) stops the group.
  group->setLoopCount(-1);
  // Must be assigned before setActive(), which dereferences pulse_ on both of its branches.
  pulse_ = group;
  setActive(isActive);
}

// refresh() calls this for every star on each redraw, so a star that already pulses is left to run
// on in its phase. Stopping the group leaves scale_ at the last animated value, 1.13 for example,
// and it is therefore put back to 1.0 by hand.
void PulsatingStar::setActive(bool active) {
  active_ = active;
  if (active) {
    if (pulse_->state() != QAbstractAnimation::Running) pulse_->start();
  } else {
    pulse_->stop();
    scale_ = 1.0;
  }
  update();
}

bool PulsatingStar::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

// The origin moves to the widget's centre before the scaling, so the glyph grows evenly on all
// sides instead of drifting away from the top left corner. The text box is 36 pixels wide around
// that origin and spans 43.2 pixels at the largest scale of 1.2.
void PulsatingStar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(scale_, scale_);
  QFont f = font();
  f.setPixelSize(22);
  p.setFont(f);
  p.setPen(active_ ? QColor(0xFF, 0xB3, 0x00) : QColor(0xCF, 0xD8, 0xDC));
  const QString glyph = gift_ ? QString::fromUtf8("\U0001F381") : QStringLiteral("\u2605");
  p.drawText(QRectF(-18, -18, 36, 36), Qt::AlignCenter, glyph);
}

// ---------------------------------------------------------------- customer view

CustomerLoyaltyView::CustomerLoyaltyView(Updated onCustomerUpdated, QWidget* parent)
    : QWidget(parent), onCustomerUpdated_(std::move(onCustomerUpdated)) {
  setObjectName(QStringLiteral("CustomerLoyaltyView"));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(16, 14, 16, 16);
  col->setSpacing(10);
  col->addWidget(wrappedLabel(QStringLiteral("Check Loyalty Points"), QStringLiteral("font-size:17px; font-weight:700;")));
  col->addWidget(wrappedLabel(QStringLiteral("Enter mobile number to view loyalty details"), QStringLiteral("color:#546e7a;")));
  auto* searchRow = new QHBoxLayout;
  mobile_ = new QLineEdit;
  focusWhenShown(this, mobile_);
  mobile_->setObjectName(QStringLiteral("loyaltyMobile"));
  mobile_->setPlaceholderText(QStringLiteral("+91 | Mobile Number"));
  mobile_->setMinimumHeight(40);
  searchRow->addWidget(mobile_, 1);
  search_ = new QPushButton(QStringLiteral("Search"));
  search_->setObjectName(QStringLiteral("loyaltySearch"));
  search_->setMinimumHeight(40);
  searchRow->addWidget(search_);
  col->addLayout(searchRow);
  auto* mobileError = FieldChecks::errorLine();
  col->addWidget(mobileError);
  searchChecks_ = new FieldChecks(this);
  // An empty answer means the field is fine. The "no customer" message is tied to the exact number
  // that failed, so it applies only while the field still holds that number and stops applying
  // once the text is edited.
  searchChecks_->add(mobile_, mobileError, [this] {
    const QString typed = mobile_->text().trimmed();
    if (typed.isEmpty()) return QStringLiteral("Enter the customer's mobile number");
    return typed == notFound_ ? QStringLiteral("No customer has this mobile number") : QString();
  });
  // The returned task is dropped on purpose here and for the return key: a QCoro task starts at
  // once and runs to its end without being awaited.
  connect(search_, &QPushButton::clicked, this, [this] { search(); });
  connect(mobile_, &QLineEdit::returnPressed, this, [this] { search(); });

  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("pointsPanel"));
  panel->setStyleSheet(QStringLiteral("#pointsPanel{background:#fff8e1; border-radius:10px;}"));
  auto* pc = new QVBoxLayout(panel);
  pc->addWidget(wrappedLabel(QStringLiteral("Points Earned"), QStringLiteral("color:#6d4c41;")));
  points_ = wrappedLabel({}, QStringLiteral("font-size:26px; font-weight:800; color:#bf360c;"));
  points_->setObjectName(QStringLiteral("loyaltyPoints"));
  pc->addWidget(points_);
  pc->addWidget(wrappedLabel(QStringLiteral("Keep shopping to earn more points!"), QStringLiteral("color:#6d4c41;")));
  col->addWidget(panel);

  auto* cardHead = new QHBoxLayout;
  cardHead->addWidget(wrappedLabel(QStringLiteral("YOUR LOYALTY CARD"), QStringLiteral("font-weight:700;")));
  auto* badge = wrappedLabel(QStringLiteral("NEW"), QStringLiteral("background:#c62828; color:white; border-radius:6px;"
                                                          "padding:1px 6px; font-size:10px; font-weight:700;"));
  badge->setWordWrap(false);
  cardHead->addWidget(badge);
  cardHead->addStretch();
  col->addLayout(cardHead);
  auto* milestones = new QHBoxLayout;
  // Ten milestones, 100 to 1000 points, the tenth drawn as a gift. stars_ and thresholds_ grow in
  // step, and refresh() relies on index i standing for (i + 1) * 100 points in both lists.
  for (int i = 1; i <= 10; ++i) {
    auto* m = new QVBoxLayout;
    auto* star = new PulsatingStar(false, i == 10);
    stars_ << star;
    m->addWidget(star, 0, Qt::AlignHCenter);
    auto* number = wrappedLabel(QString::number(i * 100));
    number->setAlignment(Qt::AlignHCenter);
    thresholds_ << number;
    m->addWidget(number);
    milestones->addLayout(m, 1);
  }
  col->addLayout(milestones);
  distance_ = wrappedLabel({}, QStringLiteral("color:#546e7a;"));
  distance_->setObjectName(QStringLiteral("loyaltyDistance"));
  col->addWidget(distance_);

  col->addWidget(wrappedLabel(QStringLiteral("HOW TO REDEEM YOUR POINTS?"), QStringLiteral("font-weight:700;")));
  // Builds one redemption card and hands its frame, button and disc out through the reference
  // parameters, so the same code fills the members of both options. The number n goes into the
  // object names, which keeps each style rule on its own frame.
  auto option = [&](int n, const QString& title, const QString& line, const QString& icon, QFrame*& frame,
                    QPushButton*& button, QLabel*& disc) {
    frame = new QFrame;
    frame->setObjectName(QStringLiteral("redeemOption%1").arg(n));
    frame->setStyleSheet(QStringLiteral("#redeemOption%1{border:1px solid #e0e0e0; border-radius:10px;}").arg(n));
    // A QFrame has no clicked signal, so the view watches the frame's events and picks the mouse
    // release out in eventFilter().
    frame->installEventFilter(this);
    auto* row = new QHBoxLayout(frame);
    disc = wrappedLabel(icon);
    disc->setFixedSize(38, 38);
    disc->setAlignment(Qt::AlignCenter);
    row->addWidget(disc);
    auto* texts = new QVBoxLayout;
    texts->addWidget(wrappedLabel(title, QStringLiteral("font-weight:700;")));
    texts->addWidget(wrappedLabel(line, QStringLiteral("color:#757575;")));
    row->addLayout(texts, 1);
    button = new QPushButton;
    button->setObjectName(QStringLiteral("optionButton%1").arg(n));
    button->setMinimumSize(40, 40);
    row->addWidget(button);
    col->addWidget(frame);
  };
  const QString rupee = QString::fromUtf8("\u20B9");
  option(1, shownText(QStringLiteral("%1 Points = %2 OFF"), {QStringLiteral("1,000"), rupee + QStringLiteral("100")}),
         QStringLiteral("Get instant discount on your bill"), rupee, option1_, button1_, disc1_);
  option(2, shownText(QStringLiteral("%1 Points = %2 Item"), {QStringLiteral("1,000"), rupee + QStringLiteral("100")}),
         QStringLiteral("Redeem points and get special item"), QString::fromUtf8("\U0001F381"), option2_, button2_, disc2_);

  col->addWidget(wrappedLabel(QStringLiteral("SCAN QR TO EARN / REDEEM POINTS"), QStringLiteral("font-weight:700;")));
  auto* qr = new QFrame;
  qr->setObjectName(QStringLiteral("qrPanel"));
  qr->setStyleSheet(QStringLiteral("#qrPanel{background:#e3f2fd; border-radius:10px;}"));
  auto* qrRow = new QHBoxLayout(qr);
  qrRow->addWidget(wrappedLabel(QStringLiteral("\u25A3"), QStringLiteral("font-size:30px; color:#1565c0;")));
  auto* qrTexts = new QVBoxLayout;
  qrTexts->addWidget(wrappedLabel(QStringLiteral("Show this QR at the billing counter"), QStringLiteral("font-weight:600;")));
  qrTexts->addWidget(wrappedLabel(QStringLiteral("Scan to earn or redeem your points"), QStringLiteral("color:#455a64;")));
  qrRow->addLayout(qrTexts, 1);
  qrRow->addWidget(wrappedLabel(QStringLiteral("\u2318"), QStringLiteral("font-size:24px; color:#1565c0;")));
  col->addWidget(qr);

  col->addWidget(wrappedLabel(QStringLiteral("POINTS OPTION"), QStringLiteral("font-weight:700;")));
  auto* pointsRow = new QHBoxLayout;
  auto* carryBox = new QVBoxLayout;
  carryBox->addWidget(wrappedLabel(QStringLiteral("Carry Forward Amount"), QStringLiteral("color:#546e7a; font-size:12px;")));
  // Empty with a hint, not "0": a number typed after a written 0 reads "040".
  carry_ = new QLineEdit;
  carry_->setPlaceholderText(QStringLiteral("0"));
  carry_->setObjectName(QStringLiteral("carryForward"));
  carry_->setMinimumHeight(40);
  carryBox->addWidget(carry_);
  pointsRow->addLayout(carryBox, 1);
  redeem_ = new QPushButton(QStringLiteral("Close (Redeem Now)\nUse points now and get benefit"));
  redeem_->setObjectName(QStringLiteral("redeemNow"));
  redeem_->setStyleSheet(QStringLiteral("QPushButton{background:#fbe9e7; color:#bf360c; border:1px solid #ffccbc;"
                                        "border-radius:10px; padding:8px 14px; font-weight:600; text-align:left;}"));
  // busy_ is set while a redemption waits for the database, so a second press in that time starts
  // nothing.
  connect(redeem_, &QPushButton::clicked, this, [this] {
    if (!busy_) redeem();
  });
  pointsRow->addWidget(redeem_, 1);
  col->addLayout(pointsRow);
  col->addWidget(wrappedLabel(QStringLiteral("Note: Points once redeemed cannot be reverted."), QStringLiteral("color:#757575; font-size:12px;")));
  col->addStretch();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(headedCard(QStringLiteral("1. CUSTOMER VIEW (Loyalty Card & Redemption)"), body));
  // Comes last because refresh() writes to the points label, the stars, the distance line and both
  // option cards, which must all exist by then. With no customer yet it shows 0 points and 1000 to
  // go.
  refresh();
}

// The search field is rewritten only when the row differs from the one on show, so handing in the
// same row again does not disturb a number being typed. The whole row is compared, so changed
// points count as a difference too. Passing nullopt drops the customer but leaves the typed text.
void CustomerLoyaltyView::setCustomer(const std::optional<QVariantMap>& customer) {
  if (customer && (!customer_ || *customer_ != *customer))
    mobile_->setText(customer->value(QStringLiteral("mobile_number")).toString());
  customer_ = customer;
  refresh();
}

// Tries the text as typed, then its last ten digits. A hit goes to the owner's callback or,
// without one, straight to setCustomer(). Until the check of self after the waits only locals are
// used, because the view may have been destroyed meanwhile; keep member access below that check.
QCoro::Task<void> CustomerLoyaltyView::search() {
  QPointer<CustomerLoyaltyView> self(this);
  // Cleared before the check, or the message from the last failed search would block a second try
  // with the same number, for instance after the customer has been added.
  notFound_.clear();
  if (!searchChecks_->check()) co_return;
  const QString typed = mobile_->text().trimmed();
  std::optional<QVariantMap> found;
  try {
    found = co_await DatabaseHelper::instance().getCustomerByPhone(typed);
    // "+91 98…" or "98… " typed for a number stored as its ten digits.
    const QString digits = customer_messages::digitsOf(typed);
    // Twelve digits such as 919812345678 are cut to 9812345678; ten or fewer stay as they are.
    // When the result equals the typed text the second lookup is skipped, as it would only repeat
    // the first.
    const QString local = digits.size() > 10 ? digits.right(10) : digits;
    if (!found && local != typed) found = co_await DatabaseHelper::instance().getCustomerByPhone(local);
  } catch (const std::exception&) {
    found.reset();
  }
  if (!self || mobile_->text().trimmed() != typed) co_return;  // typed on meanwhile: that is the next search
  if (!found) {
    // Remembering the number first lets the following check() put the result on the field's own
    // error line.
    notFound_ = typed;
    searchChecks_->check();
    co_return;
  }
  // The screen's callback stores the row and calls setCustomer() itself, so the view calls it only
  // when it has no callback.
  if (onCustomerUpdated_) onCustomerUpdated_(*found);
  else setCustomer(*found);
}

QString CustomerLoyaltyView::pointsText() const { return points_->text(); }
QString CustomerLoyaltyView::distanceText() const { return distance_->text(); }
QFrame* CustomerLoyaltyView::optionCard(int option) const { return option == 1 ? option1_ : option2_; }
QPushButton* CustomerLoyaltyView::optionButton(int option) const { return option == 1 ? button1_ : button2_; }

// Turns a mouse release on either option frame into a choice. The event is not consumed: it goes
// on to the base class and then to the frame as usual.
bool CustomerLoyaltyView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && (watched == option1_ || watched == option2_))
    choose(watched == option1_ ? 1 : 2);
  return QWidget::eventFilter(watched, event);
}

// option is 1 or 2 here. option_ at 0 means that nothing is chosen, which redeem() refuses.
void CustomerLoyaltyView::choose(int option) {
  option_ = option;
  refresh();
}

// Redraws whatever depends on customer_ and option_, and changes neither, so it may be called
// after any change to them. With 250 points the stars for 100 and 200 light up, the one for 300
// stays grey, and the distance line says 750.
void CustomerLoyaltyView::refresh() {
  const qint64 points = pointsOf(customer_);
  points_->setText(shownText(QStringLiteral("%1 Points"), {QString::number(points)}));
  for (int i = 0; i < stars_.size(); ++i) {
    const bool reached = points >= (i + 1) * 100;
    stars_[i]->setActive(reached);
    // The tenth number keeps its own colour whether reached or not; the others turn from grey to
    // green. Bold type marks a reached milestone for all ten.
    const QString colour = i == 9 ? QStringLiteral("#bf360c") : reached ? kGreen : kGrey;
    thresholds_[i]->setStyleSheet(QStringLiteral("color:%1; font-size:11px; %2").arg(colour, reached ? QStringLiteral("font-weight:700;") : QString()));
  }
  // Clamped at 0, since 1200 points would otherwise read as -200 to go. The explicit qint64 is
  // needed because std::max cannot deduce one type from an int and a qint64.
  setShownText(distance_, QStringLiteral("You are %1 points away from next reward!"),
               {QString::number(std::max<qint64>(0, 1000 - points))});
  button1_->setText(option_ == 1 ? QStringLiteral("Selected") : QStringLiteral("Select"));
  button2_->setText(option_ == 2 ? QStringLiteral("Selected") : QStringLiteral("Select"));
  const QString c1 = option_ == 1 ? kGreen : kGrey;
  const QString c2 = option_ == 2 ? kIndigo : kGrey;
  // A radius of 19 is half of the disc's fixed 38 pixels, which makes it round.
  disc1_->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:19px; font-size:18px;").arg(c1));
  disc2_->setStyleSheet(QStringLiteral("background:%1; color:white; border-radius:19px; font-size:18px;").arg(c2));
  button1_->setStyleSheet(QStringLiteral("QPushButton{background:%1; color:white; border-radius:6px; padding:4px 12px;}").arg(c1));
  // Unlike the first button, this one is drawn as an outline while not chosen. A single arg() call
  // replaces both %1 marks, so text and border share the colour.
  button2_->setStyleSheet(option_ == 2
                              ? QStringLiteral("QPushButton{background:%1; color:white; border-radius:6px; padding:4px 12px;}").arg(c2)
                              : QStringLiteral("QPushButton{background:transparent; color:%1; border:1px solid %1;"
                                               "border-radius:6px; padding:4px 12px;}").arg(c2));
}

// Sets the customer's stored points to the number typed in the carry field. With 1200 points and
// 200 typed, 200 are stored and 1000 are used up. Bad input is refused before any database work,
// and the write happens only if the stored balance still equals the one on show. With no customer
// it returns without a message.
QCoro::Task<void> CustomerLoyaltyView::redeem() {
  QPointer<CustomerLoyaltyView> self(this);
  if (!customer_) co_return;
  if (option_ == 0) {
    SnackBar::show(this, QStringLiteral("Please select a redeem option first."), SnackBar::Kind::Error, 2000);
    co_return;
  }
  const QString typed = carry_->text().trimmed();
  // The balance on screen, taken before the wait. It is both the upper limit for the points to
  // keep and the value the database must still hold when the write comes.
  const qint64 shown = pointsOf(customer_);
  // Stays 0 when the field is empty, which redeems the whole balance.
  qint64 keep = 0;
  if (!typed.isEmpty()) {
    bool ok = false;
    // Text such as "12.5" or "2oo" leaves ok false. With 1200 points on show, -1 and 1201 do parse
    // but fall outside the range, while 0 and 1200 are both accepted.
    keep = typed.toLongLong(&ok);
    // A typo would otherwise wipe the customer's points, or make up new ones: refuse it instead.
    if (!ok || keep < 0 || keep > shown) {
      SnackBar::show(this, QStringLiteral("Enter the points to keep as a whole number from 0 to %1.").arg(shown),
                     SnackBar::Kind::Error, 3000);
      co_return;
    }
  }
  bool ok = false;
  const qint64 id = customer_->value(QStringLiteral("id")).toString().toLongLong(&ok);
  // Raised only after the input checks, so their early returns cannot leave it set. It is lowered
  // right after the wait, ahead of every later return that still has a living view.
  busy_ = true;
  int changed = 0;
  std::optional<qint64> storedNow;
  // This text survives only if the SELECT finds no row. A row that is found replaces it with the
  // "changed no row" text, and an exception replaces it with its own message.
  QString why = QStringLiteral("the customer is not on this device");  // unless the database says otherwise
  try {
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    // Read and written with no wait between: a bill that added points since
    // they were shown is never overwritten.
    const QList<QVariantMap> rows =
        sql::select(db, QStringLiteral("SELECT loyalty_points FROM customers WHERE id = ?"), {ok ? id : 0});
    if (!rows.isEmpty()) {
      storedNow = rows.first().value(QStringLiteral("loyalty_points")).toLongLong();
      // Any difference stops the write. If 1200 were shown and a bill has since made it 1250,
      // storing the typed 200 would silently drop the 50 new points.
      if (*storedNow == shown)
        changed = sql::updateById(db, QStringLiteral("customers"), id, {{QStringLiteral("loyalty_points"), keep}});
      why = QStringLiteral("the database changed no row");
    }
  } catch (const std::exception& e) {
    changed = 0;
    why = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  busy_ = false;
  // Tested before changed, because a mismatch also leaves changed at 0 and would get the wrong
  // message below. The fresh balance goes into customer_, so the next press compares against it;
  // the chosen option and the typed amount stay for that second try.
  if (storedNow && *storedNow != shown) {
    QVariantMap copy = *customer_;
    copy.insert(QStringLiteral("loyalty_points"), *storedNow);
    customer_ = copy;
    refresh();
    SnackBar::show(this, QStringLiteral("The points changed to %1 meanwhile; nothing was redeemed. Check and redeem again.")
                             .arg(*storedNow),
                   SnackBar::Kind::Error, 4000);
    if (onCustomerUpdated_) onCustomerUpdated_(copy);
    co_return;
  }
  if (changed == 0) {
    // Nothing was written: saying it was would lose the redemption silently.
    SnackBar::show(this, QStringLiteral("The points could not be updated for this customer: ") + why,
                   SnackBar::Kind::Error, 4000);
    co_return;
  }
  SnackBar::show(this, QStringLiteral("Points redeemed and updated successfully!"), SnackBar::Kind::Success, 2000);
  // With the option back at 0, another press asks for a choice again instead of writing a second
  // time.
  option_ = 0;
  carry_->clear();
  // The screen's callback hands this copy back through setCustomer(), and there customer_ takes
  // over the new balance and the card is redrawn.
  QVariantMap copy = *customer_;
  copy.insert(QStringLiteral("loyalty_points"), keep);
  refresh();
  if (onCustomerUpdated_) onCustomerUpdated_(copy);
}

// ---------------------------------------------------------------- customers table

LoyaltyCustomerTable::LoyaltyCustomerTable(Selected onCustomerSelected, QWidget* parent)
    : QWidget(parent), onCustomerSelected_(std::move(onCustomerSelected)) {
  setObjectName(QStringLiteral("LoyaltyCustomerTable"));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(14, 12, 14, 12);
  auto* tools = new QHBoxLayout;
  tools->addWidget(wrappedLabel(QStringLiteral("Loyalty Customers"), QStringLiteral("font-size:16px; font-weight:700;")), 1);
  tools->addWidget(new QPushButton(QStringLiteral("+ Add")));
  tools->addWidget(new QPushButton(QStringLiteral("Export")));
  auto* filter = new QToolButton;
  filter->setText(QStringLiteral("\u2A54"));
  nameIconButton(filter, QStringLiteral("Filter"));
  tools->addWidget(filter);
  col->addLayout(tools);
  // The order of the pages matters: 0 is loading, 1 is the empty or error text, 2 is the table,
  // which showRows(), footerText() and pagerShown() address by number. A stacked widget shows the
  // first page added, so the loading text stands until loadCustomers() has an outcome.
  body_ = new QStackedWidget;
  auto* loading = wrappedLabel(QStringLiteral("Loading..."), QStringLiteral("color:#757575;"));
  loading->setAlignment(Qt::AlignCenter);
  body_->addWidget(loading);
  empty_ = wrappedLabel(QStringLiteral("No customers found"), QStringLiteral("color:#546e7a;"));
  empty_->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty_);
  auto* tablePage = new QWidget;
  auto* tc = new QVBoxLayout(tablePage);
  tc->setContentsMargins(0, 0, 0, 0);
  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("loyaltyTable"));
  // The table is the parent and deletes the model with itself. The class is local to this source
  // file, so later uses cast model_ back to it; the casts hold only while model_ is given no other
  // kind of model.
  model_ = new LoyaltyCustomersModel(table_);
  table_->setModel(model_);
  table_->verticalHeader()->hide();
  // Rows of one height: thousands of customers are laid out without measuring each.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setMouseTracking(true);
  new RowKeys(table_);
  table_->setWordWrap(false);
  table_->setColumnWidth(1, 200);
  table_->setColumnWidth(2, 150);
  table_->setColumnWidth(3, 120);
  auto* marks = new RowButtonDelegate(table_);
  table_->setItemDelegateForColumn(4, marks);
  table_->setItemDelegateForColumn(5, marks);
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    // Columns 0 to 3 select the customer. Columns 4 and 5 hold the edit and delete marks, and a
    // click there must not open the customer view.
    if (index.isValid() && index.column() < 4 && onCustomerSelected_)
      onCustomerSelected_(static_cast<LoyaltyCustomersModel*>(model_)->row(index.row()));
  });
  tc->addWidget(table_, 1);
  auto* foot = new QHBoxLayout;
  footer_ = wrappedLabel({}, QStringLiteral("color:#455a64;"));
  footer_->setObjectName(QStringLiteral("loyaltyFooter"));
  foot->addWidget(footer_, 1);
  pager_ = new QWidget;
  auto* pr = new QHBoxLayout(pager_);
  pr->setContentsMargins(0, 0, 0, 0);
  auto* prev = new QPushButton(QStringLiteral("Previous"));
  // The query has no limit and the model takes every row, so there is one page and both buttons
  // stay disabled.
  prev->setEnabled(false);
  pr->addWidget(prev);
  pr->addWidget(wrappedLabel(QStringLiteral("1"), QStringLiteral("background:%1; color:white; padding:4px 10px; border-radius:4px;").arg(kGreen)));
  auto* next = new QPushButton(QStringLiteral("Next"));
  next->setEnabled(false);
  pr->addWidget(next);
  foot->addWidget(pager_);
  tc->addLayout(foot);
  body_->addWidget(tablePage);
  col->addWidget(body_, 1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(headedCard(QStringLiteral("2. LOYALTY CUSTOMER TABLE (Excel Style)"), body));
  // Comes last because the coroutine starts running inside this call. If its wait is over at once,
  // it goes straight on to showRows(), which needs every widget built above.
  loadCustomers();
}

// Reads the customers, newest first, and shows them or the reason why not. The error text is
// carried out of the catch block in problem, so the widgets are touched in one place only, after
// the check that this table still exists; showTab() may delete it during the wait.
QCoro::Task<void> LoyaltyCustomerTable::loadCustomers() {
  QPointer<LoyaltyCustomerTable> self(this);
  QList<QVariantMap> rows;
  QString problem;
  try {
    // Only the fields the table and the customer view read: every field of
    // 20,000 customers costs several times the table itself.
    const QSqlDatabase db = co_await DatabaseHelper::instance().database();
    rows = sql::select(db, QStringLiteral("SELECT id, full_name, mobile_number, loyalty_points FROM customers"
                                          " ORDER BY created_at DESC"));
  } catch (const std::exception& e) {
    problem = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  loading_ = false;
  if (!problem.isEmpty()) {
    // A store that cannot be read is said, not left spinning.
    empty_->setText(QStringLiteral("The customers could not be read: ") + problem);
    empty_->setStyleSheet(QStringLiteral("color:#c62828;"));
    body_->setCurrentWidget(empty_);
    co_return;
  }
  rows_ = rows;
  showRows();
}

// An empty list switches to the empty page and leaves the model and footer as they were. Otherwise
// both footer figures come from the same list size, so 25 rows read as 1 to 25 of 25.
void LoyaltyCustomerTable::showRows() {
  if (rows_.isEmpty()) {
    body_->setCurrentWidget(empty_);
    return;
  }
  static_cast<LoyaltyCustomersModel*>(model_)->setRows(rows_);
  footer_->setText(QStringLiteral("Showing 1 to ") + QString::number(rows_.size()) + QStringLiteral(" of ") +
                   countText(rows_.size(), QStringLiteral("entry"), QStringLiteral("entries")));
  body_->setCurrentIndex(2);
}

// These three answer for the page now on show: a text that is set but sits on a hidden page counts
// as empty, and while loading none of them reports anything.
QString LoyaltyCustomerTable::emptyText() const { return body_->currentWidget() == empty_ ? empty_->text() : QString(); }
QString LoyaltyCustomerTable::footerText() const { return body_->currentIndex() == 2 ? footer_->text() : QString(); }
// isVisibleTo() asks whether the pager would be visible if body_ were, so the answer does not
// depend on the tab or window being open.
bool LoyaltyCustomerTable::pagerShown() const { return body_->currentIndex() == 2 && pager_->isVisibleTo(body_); }

// ---------------------------------------------------------------- screen

LoyaltyScreen::LoyaltyScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("LoyaltyScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("LOYALTY PROGRAM"));
  // The navigator is asked once, while the screen is built; with a count of 0 no back button is
  // created.
  if (nav_.count() > 0) connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  root->addWidget(bar);
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("loyaltyTabs"));
  // The lambda reads view_ when it is called, not when it is made, so it may be passed before
  // view_ is assigned. This works because the view's constructor does not call it.
  view_ = new CustomerLoyaltyView([this](const QVariantMap& row) {
    selected_ = row;
    view_->setCustomer(selected_);
  });
  tabs_->addTab(view_, shownText(QStringLiteral("CUSTOMER VIEW")));
  tablePage_ = new QWidget;
  // A layout constructed with a widget installs itself there and belongs to it, so no pointer is
  // kept. The page stays empty until showTab() fills it.
  new QVBoxLayout(tablePage_);
  tablePage_->layout()->setContentsMargins(0, 0, 0, 0);
  tabs_->addTab(tablePage_, shownText(QStringLiteral("LOYALTY CUSTOMERS")));
  settingsPage_ = new QWidget;
  new QVBoxLayout(settingsPage_);
  settingsPage_->layout()->setContentsMargins(0, 0, 0, 0);
  tabs_->addTab(settingsPage_, shownText(QStringLiteral("SETTINGS")));
  // Pages 1 and 2 get their content only through this signal, so neither the customer query nor
  // the settings form costs anything until its tab is opened.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { showTab(index); });
  root->addWidget(tabs_, 1);
}

void LoyaltyScreen::showTab(int index) {
  // Each visit to these tabs reads afresh: the table the stored points, the form the settings.
  auto replace = [](QWidget* page, QWidget* content) {
    // takeAt() only detaches the item, so the item and its widget are both deleted by hand;
    // otherwise old and new content would share the page and findChild() could return the old one.
    // A load still waiting in a deleted table finds its QPointer null and stops.
    while (QLayoutItem* item = page->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    page->layout()->addWidget(content);
  };
  if (index == 1) replace(tablePage_, new LoyaltyCustomerTable([this](const QVariantMap& row) { onCustomerSelected(row); }));
  if (index == 2) replace(settingsPage_, new LoyaltySettingsView(ref_));
}

// Looked up on each call because showTab() replaces the widget at every visit; a stored pointer
// would dangle. Null until the tab has been opened once, and the same goes for settingsView().
LoyaltyCustomerTable* LoyaltyScreen::customerTable() const { return tablePage_->findChild<LoyaltyCustomerTable*>(); }
LoyaltySettingsView* LoyaltyScreen::settingsView() const { return settingsPage_->findChild<LoyaltySettingsView*>(); }

// Runs inside the table's own click signal. Switching to tab 0 is harmless there, since showTab()
// replaces nothing for index 0 and the table lives on until its tab is opened again. The row is
// copied into selected_ first, so nothing keeps a reference into the table's model.
void LoyaltyScreen::onCustomerSelected(const QVariantMap& customer) {
  selected_ = customer;
  view_->setCustomer(selected_);
  tabs_->setCurrentIndex(0);
}

}  // namespace tallimor
