/*
 * Shows the hall booking tied to the current bill and lets the cashier change or drop it. Three
 * providers feed refresh(), which alone decides mode_; the buttons then act on that mode. Edit
 * either opens the popup for the linked booking or looks up the booking from the billed text and
 * pushes the booking screen, and both lookups are coroutines that check the banner still exists
 * before using it. Cancel takes the hall lines out of the cart and clears the providers, and those
 * changes bring refresh() round again to hide the banner.
 */
#include "features/counter/widgets/party_hall_banner.h"
#include "features/party_hall/screens/party_hall_booking_screen.h"
#include "features/party_hall/widgets/booking_popup_dialog.h"

#include "core/providers/layout_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/modal_progress.h"
#include "core/widgets/navigator.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/logic/hall_edit.h"
#include "features/counter/providers/cart_provider.h"
#include "features/party_hall/data/party_hall_service.h"
#include "core/utils/paise.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Plain text format keeps markup characters in a hall or customer name from being read as rich
// text.
QLabel* plain(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

// The quick booking dialog, opened on the linked booking so it can be changed.
void showBookingPopup(ProviderContainer& ref, QWidget* anchor, const PartyHall& hall, const PartyHallCartModel& booking) {
  // The first ten characters are the day, so "2025-03-14T18:00" is read as 14 March 2025. A date
  // that does not parse falls back to today, so the dialog opens on a valid day.
  QDate day = QDate::fromString(booking.date.left(10), Qt::ISODate);
  if (!day.isValid()) day = QDate::currentDate();
  auto* dialog = new BookingPopupDialog(ref, day, hall, [] {}, booking, anchor->window());
  // open() returns at once and nobody keeps the pointer, so the dialog has to delete itself on
  // closing.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace

PartyHallBanner::PartyHallBanner(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QFrame(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("partyHallBanner"));
  setStyleSheet(QStringLiteral("#partyHallBanner { border: 1px solid #8E24AA; border-radius: 8px; background: #F3E5F5; }"
                               "#partyHallBanner QLabel { color: #4A148C; }"
                               "#partyHallBanner QLabel#hallAdvance { color: #2E7D32; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 6, 6);
  auto* column = new QVBoxLayout;
  title_ = plain(this);
  title_->setStyleSheet(QStringLiteral("font-weight: 700;"));
  detail_ = plain(this);
  advance_ = plain(this);
  advance_->setObjectName(QStringLiteral("hallAdvance"));
  column->addWidget(title_);
  column->addWidget(detail_);
  column->addWidget(advance_);
  row->addLayout(column, 1);
  edit_ = new QToolButton(this);
  edit_->setObjectName(QStringLiteral("hallEdit"));
  edit_->setText(QStringLiteral("\u270E"));
  edit_->setToolTip(QStringLiteral("Edit"));
  cancel_ = new QToolButton(this);
  cancel_->setObjectName(QStringLiteral("hallCancel"));
  cancel_->setText(QStringLiteral("\u2715"));
  cancel_->setToolTip(QStringLiteral("Cancel"));
  cancel_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
  row->addWidget(edit_);
  row->addWidget(cancel_);
  // The mode is looked up at the click, not when connecting, so one button serves both kinds of
  // booking. With Mode::None neither branch runs.
  connect(edit_, &QToolButton::clicked, this, [this] {
    if (mode_ == Mode::Linked) editLinked();
    if (mode_ == Mode::Edited) handleEditPartyHall(ref_.read(editedPartyHallDetailsProvider).state().value_or(QString()));
  });
  connect(cancel_, &QToolButton::clicked, this, &PartyHallBanner::cancel);

  // One callback serves all three sources, as refresh() reads everything afresh. The direct call
  // below sets the first state, and it must come after the labels and buttons are made.
  const auto all = [this] { refresh(); };
  watch(ref_, partyHallCartProvider, this, all);
  watch(ref_, editedPartyHallDetailsProvider, this, all);
  watch(ref_, layoutSettingsProvider, this, all);
  refresh();
}

// isHidden() asks whether the label itself was hidden, where isVisible() would also be false
// whenever the banner or its window is not on screen.
QStringList PartyHallBanner::texts() const {
  QStringList out;
  for (const QLabel* l : {title_, detail_, advance_}) {
    if (!l->isHidden() && !l->text().isEmpty()) out << l->text();
  }
  return out;
}

// Recomputes the mode from nothing on each call: party halls switched off gives None, a linked
// booking comes before an edited text, and None remains if there is neither. The pointers behind
// booking and edited are dereferenced below only in the mode that proves them set.
void PartyHallBanner::refresh() {
  const auto& booking = ref_.read(partyHallCartProvider).state();
  const auto& edited = ref_.read(editedPartyHallDetailsProvider).state();
  mode_ = Mode::None;
  if (ref_.read(layoutSettingsProvider).state().enablePartyHall) {
    if (booking) {
      mode_ = Mode::Linked;
    } else if (edited) {
      mode_ = Mode::Edited;
    }
  }
  if (mode_ == Mode::Linked) {
    title_->setText(QStringLiteral("\U0001F3DB Party Hall Linked: ") + booking->hallName);
    detail_->setText(QStringLiteral("\U0001F4C5 ") + booking->date + QStringLiteral(" (") + booking->startTime +
                     QStringLiteral(" - ") + booking->endTime + QStringLiteral(") | \U0001F464 ") +
                     booking->customerName);
    // The minus sign is part of the text, not of the number: an advance of 500 reads as minus 500
    // because it comes off the total. With an advance of 0 the line is filled but stays hidden.
    advance_->setText(QStringLiteral("Advance Paid: -") + activeCurrencySymbol +
                      moneyAmountText(booking->advance) + QStringLiteral(" (Deducted from Total)"));
    detail_->show();
    advance_->setVisible(booking->advance > 0);
  } else if (mode_ == Mode::Edited) {
    title_->setText(QStringLiteral("\U0001F3E2 ") + *edited);
    detail_->hide();
    advance_->hide();
  }
  // Only ever shown inside a parent, so it never becomes a window of its own.
  if (mode_ == Mode::None) {
    hide();
  } else if (parentWidget()) {
    show();
  }
}

// Copies the booking into the coroutine, since the provider's state may change or be cleared while
// the halls load.
void PartyHallBanner::editLinked() {
  const auto& booking = ref_.read(partyHallCartProvider).state();
  if (!booking) return;
  [](QPointer<PartyHallBanner> self, PartyHallCartModel booking) -> QCoro::Task<void> {
    // A booking that carries its hall needs no loading. Otherwise the hall is searched for by
    // hallId, and a failed load ends like a hall not found: the value stays empty and the warning
    // below is shown.
    std::optional<PartyHall> hall = booking.hall;
    if (!hall) {
      try {
        PartyHallService service;
        for (const PartyHall& h : co_await service.getPartyHalls()) {
          if (h.id == booking.hallId) {
            hall = h;
            break;
          }
        }
      } catch (const std::exception& e) {
        TWARN(lcUi) << "Error loading party halls: " << e.what();
      }
    }
    // Checked even when nothing was awaited; it costs little and covers both routes. Everything
    // past here uses the banner as parent or anchor.
    if (!self) co_return;
    if (!hall) {
      SnackBar::show(self, QStringLiteral("Cannot edit this booking because it was added before the app was updated. "
                                          "Please cancel and re-add it."),
                     SnackBar::Kind::Warning, 4000);
      co_return;
    }
    showBookingPopup(self->ref_, self, *hall, booking);
  }(QPointer<PartyHallBanner>(this), *booking);
}

// Works from the text alone: findHallEditTarget turns it into a hall and a booking. An exception
// and an empty answer both lead to the same error message.
void PartyHallBanner::handleEditPartyHall(const QString& text) {
  [](QPointer<PartyHallBanner> self, QString text) -> QCoro::Task<void> {
    // Its own pointer: a failed edit closes this cover only, never the page under it.
    QPointer<ModalProgress> spinner = ModalProgress::start(self, QStringLiteral("Loading booking..."));
    std::optional<HallEditTarget> target;
    try {
      target = co_await findHallEditTarget(text);
    } catch (const std::exception& e) {
      TWARN(lcUi) << "Error parsing edited party hall details: " << e.what();
    }
    // Comes before the check on self, so the cover is taken away even if the banner was destroyed
    // during the lookup. The spinner has its own check because it too may be gone.
    if (spinner) spinner->finish();
    if (!self) co_return;
    if (!target) {
      SnackBar::show(self, QStringLiteral("Unable to edit this booking. Please cancel and re-book."),
                     SnackBar::Kind::Error, 4000);
      co_return;
    }
    ProviderContainer& ref = self->ref_;
    const HallEditTarget found = *target;
    // The builder holds the container and a copy of the target, not the banner, so the screen does
    // not depend on the banner's lifetime.
    self->nav_.push([&ref, found](Navigator& n) { return new PartyHallBookingScreen(ref, n, found.hall, found.booking); });
  }(QPointer<PartyHallBanner>(this), text);
}

// The mode is noted first because removing cart lines may set off a refresh that changes mode_
// before the timer fires.
void PartyHallBanner::cancel() {
  const Mode mode = mode_;
  auto& cart = ref_.read(cartProvider);
  QStringList hallLines;
  for (const CartItem& line : cart.state()) {
    if (line.category == QStringLiteral("Party Hall")) hallLines << line.id;
  }
  // The ids were gathered in a pass of their own because removeItem changes the list that loop
  // walks.
  for (const QString& id : std::as_const(hallLines)) cart.removeItem(id);
  // Clears the providers a turn later, after the cart changes are done. The edited text is cleared
  // in both modes; otherwise, once a linked booking was gone, a leftover text would bring the
  // banner back as Edited. Giving this as the timer's context drops the call if the banner is
  // destroyed first.
  QTimer::singleShot(0, this, [this, mode] {
    if (mode == Mode::Linked) ref_.read(partyHallCartProvider).setState(std::nullopt);
    ref_.read(editedPartyHallDetailsProvider).setState(std::nullopt);
  });
}

}  // namespace tallimor
