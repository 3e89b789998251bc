/*
 * Checks hand-written tables about delivery against the program's own sources and its live step
 * table. Three inventories are gathered: the synchroniser's step names, the route texts and the
 * preference keys. Each is compared with what is declared here: rows of evidence for steps and
 * routes, reasons for routes used only online, and a logout class for keys. The finders return
 * lists of faults, so a test passes when its list is empty, and each test also feeds in a made-up
 * entry to prove that the finder reports it. The declared classes also supply the list of keys a
 * logout sets aside.
 */
#include "app/sync_table.h"
#include "core/network/sync_step.h"
#include "features/auth/data/logout.h"
#include "support/delivery_table.h"
#include "support/source_texts.h"

#include <QHash>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <array>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// What every queue or store that sends a change of the till's must show, one
// column each. A cell names the tests that show it ("Suite.Name", several
// joined by ", "), or says "n/a: " and why it does not apply.
enum Column {
  // The values index Row::cells, so their order must match the order in which each row writes its
  // cells. C1Offline is 0 while failure messages print the index plus one, which makes the printed
  // number agree with the name: index 2 is reported as C3. kColumns must stay last, because it
  // gives the number of cells.
  C1Offline,        // shown waiting, survives a restart, delivered once
  C2AnswerLost,     // stored, its answer lost: one record at a keyed and a keyless back end, listed once
  C3Refused,        // 422: listed with its reason, its effects undone; 401 holds, 503 retries
  C4SecondChange,   // a second change while the first is queued or in flight: the last wins
  C5CancelInFlight, // cancel or delete while the creation travels or after a lost answer: gone everywhere
  C6ReadRacing,     // a read started before, during or after: the change stays and goes
  C7OtherTill,      // another till's equal record there: still delivered or listed
  C8Logout,         // a logout and the same shop back: once
  C9Kill,           // killed at each write: once after a restart and a flush
  C10Idle,          // nothing changed: nothing sent
  kColumns
};

// One line of evidence. The name ties the row to a step, the routes claim the texts found in the
// sources, and the cells are read in column order. A name that starts with "store: " is exempt
// from matching a step, and the same prefix is what the test looks for, so its spelling matters.
struct Row {
  // Compared whole and with case against SyncStep::name, so renaming a step means renaming its row
  // in the same change.
  const char* name;     // the step's name in the synchroniser's table, or "store: ..." for a store sending itself
  // Texts are matched exactly, not as patterns. "/api/staff", "/api/staff/" and "/api/staff/%1"
  // are three different routes here, and three different rows own them. The list may be empty, as
  // for "store: wallet", whose routes are claimed by the "wallet moves" row.
  QStringList routes;   // the route texts of the sources whose writes it delivers
  // A row with too few cells still compiles: the rest of the array is filled with null pointers,
  // which cellFault reports as empty. A row with too many does not compile.
  std::array<const char*, kColumns> cells;
};

// Every queue of the synchroniser and every store that sends a change of its
// own. A new step, or a new route written to, needs its row here.
const QList<Row>& rows() {
  // Neighbouring string literals join into one cell, so the ", " between two test names has to
  // stand inside the quotes, and the comma outside them starts the next column. Leaving out an
  // outer comma glues two cells together and shifts the later ones left. The last cell is then
  // null, and the run reports it as empty. The table is built on first use and lives to the end of
  // the program.
  static const QList<Row> table = {
      {"pending_orders",
       {"/api/orders"},
       {"SyncOrdersTest.APassDeliversWhatItCanAndKeepsTheRestWithItsErrors, "
        "SyncOrdersTest.AfterARestartQueuedBillsAreLookedUpBeforeTheFirstPost",
        "SyncOrdersTest.ABillWithoutAClearAnswerIsLookedUpBeforeItIsPostedAgain, "
        "OrderDeliveryTest.ABillTheBackEndRenumberedAndWhoseAnswerWasLostIsNotStoredAgain, "
        "OrderDeliveryTest.ABillTheDiskCouldNotTakeOutOfTheQueueStaysAndIsFoundNotPostedAgain",
        "SyncOrdersTest.ABillRefusedForGoodWaitsForAPersonAndNoneBehindItWaits, "
        "SyncOrdersTest.SignInNeededEndsWithTheSignInItWasSaidFor",
        "OrderDeliveryTest.AChangeMadeWhileTheBillTravelledSurvivesAStopWhileItIsSent, "
        "OrderDeliveryTest.ASaleItsOwnPostDeliveredWhileAPassWaitedIsNotPostedAgainByThePass",
        "OrderDeliveryTest.ACancelMadeWhileTheBillTravelsReachesTheBackEndWithTheBillStoredOnce, "
        "OrderDeliveryTest.ABillDeletedForGoodIsDeletedUnderTheBackEndsIdOrNowhere",
        "SyncOrdersTest.BillsQueuedDuringAPassStay",
        "SyncOrdersTest.AnotherTillsBillAlikeButForItsSecondIsNeverTakenForThisOne",
        "LateAnswersTest.ABillMadeJustBeforeTheShopLeavesIsNotPostedForTheNextShop",
        "OrdersKillTest.KilledTillLosesNoBillWhoseCreateOrderReturned",
        "SyncOrdersTest.AnEmptyQueueReportsQuietlyOnceEveryThreeMinutes"}},
      {"held bills",
       {"/api/hold-orders"},
       {"HoldOrdersTest.ARestartKeepsTheParkedBillsAndWhatTheBackEndStillOwes",
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd, "
        "HoldOrdersTest.ABackEndThatFailsThenAnswersGetsTheSaveOnceAndTheDeleteOnce",
        "HoldItemsWidgetTest.ABillTheBackEndRefusesIsListedAndHoldsUpOnlyItsOwnLaterChanges",
        "HoldOrdersTest.HoldingAgainMergesIntoTheMatchingBillOrParksANewOne",
        "HoldOrdersTest.ABilledHoldNeverComesBackFromAPullThatStillListsIt",
        "HoldOrdersTest.APullAnsweredAfterALocalChangeDoesNotUndoIt",
        "HoldOrdersTest.TwoTillsHoldingBetweenPullsGetTheirOwnIdsAndBillingOneKeepsTheOther",
        "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce",
        "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "HoldOrdersTest.WithoutAShopInTheTokenNothingIsSentAndBillsStayLocal"}},
      {"pending_order_updates",
       {"/api/orders/", "/api/"},
       {"StockEffectsTest.AnOfflineCancelShowsAtOnceIsQueuedAndReachesTheBackEndOnce",
        "OrderDeliveryTest.AStatusSetAfterTheAnswerWasLostReachesTheCopyTheLookupFinds",
        "SyncQueuesTest.AnOrderChangeRefusedForGoodWaitsForAPersonAndBlocksNothing, "
        "StockEffectsTest.ACancelRefusedAtDeliveryIsListedAndTakenBackUntilSentAgain, "
        "OrderDeliveryTest.AStatusRefusedUnderTheBackEndsIdIsTakenBackOnTheBillAsListed, "
        "OrderDeliveryTest.ACancelMadeWhileTheBillTravelledAndRefusedThenIsTakenBackUntilSentAgain",
        "SyncQueuesTest.OrderChangesGoOldestFirstAndNeverOvertakeAFailedOne, "
        "StockEffectsTest.AChangeMadeWhileACancelWaitsArrivesAfterIt",
        "OrderDeliveryTest.ABillDeletedForGoodIsDeletedUnderTheBackEndsIdOrNowhere",
        "OrdersStoreTest.ChangeAnsweredAfterAFetchAskedIsNotUndoneByThatFetch, "
        "OrdersStoreTest.FailedChangeOfABackEndOrderIsQueuedAndNoFetchUndoesIt",
        "n/a: a change names the back end's id of a bill this till made; no other till's copy is asked",
        "LateAnswersTest.AnAnswerAfterALogoutWritesNothingForTheNextShopAndTheQueuedWorkWaitsAside",
        "OrderStatusKillTest.ACancelCutOffByAKillIsEitherWaitingToBeSentOrNotShownAtAll",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"customers",
       {"/api/customers", "/api/customers/"},
       {"CustomerStoreTest.AnOfflineCustomerArrivesOnceThoughItsAnswerWasLost",
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd, "
        "CustomerStoreTest.AnOfflineCustomerArrivesOnceThoughItsAnswerWasLost",
        "CustomerStoreTest.AQueuedCustomerRefusedForGoodWaitsForAPersonAndBlocksNothing",
        "CustomerStoreTest.AnOlderQueuedSaveIsNotDeliveredOverALaterRefusedOne",
        "CustomerStoreTest.TheLocalRowGoesOnlyWhenTheBackEndAgreesToTheDelete, "
        "CustomerStoreTest.ACustomerRemovedWhileHerCreationMayHaveArrivedIsRemovedThereToo",
        "CustomerStoreTest.AnOlderSlowReloadNeverWins",
        "CustomerStoreTest.AnotherTillsCustomerOfTheSamePhoneStillGetsThisTillsSave",
        "LateAnswersTest.AnAnswerAfterALogoutWritesNothingForTheNextShopAndTheQueuedWorkWaitsAside",
        "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"wallet moves",
       {"/api/wallet/refill", "/api/wallet/pay"},
       {"WalletStoreTest.EveryMoneyMoveAppliesOnceThroughFaults",
        "WalletMovesTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillCounted, "
        "WalletMovesTest.AnUnconfirmedRefillBlocksNothingAndIsSettledByAPerson",
        "WalletMovesTest.APaymentRefusedAtDeliveryWaitsForAPerson, "
        "WalletScreenTest.MovesWaitingOnAPersonAreSettledFromTheBanner, "
        "WalletScreenTest.ARefusedRefillIsSentAgainOnThePasswordAskedAgainOrLetGo",
        "n/a: a money move is never replaced by a later one; each move is its own amount under its own reference",
        "n/a: a move is never withdrawn; a bill cancelled after it charged gives back by a refund move "
        "(WalletRefundsTest.WhatABillTookFromTheWalletGoesBackOnce)",
        "WalletMovesTest.AListReadRacingAQueuedPaymentCountsItOnceAndItIsSentOnce",
        "WalletMovesTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillCounted",
        "LateAnswersTest.AnAnswerAfterALogoutWritesNothingForTheNextShopAndTheQueuedWorkWaitsAside, "
        "WalletRefundsTest.ABillChargedBeforeALogoutGivesBackWhatItTookOnce",
        "WalletRefundsKillTest.ABillCancelledAtTheBackEndOwesItsRefundOnceWhereverTheTillWasKilled",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"credit settlements",
       {"/api/credit-settlements", "/api/credit-settlements/%1/settle"},
       {"ShopDayKillTest.AKilledTillsCreditPaymentsReachTheBackEndOnce",
        "CreditSettleTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillsCopySaid, "
        "CreditSettleTest.APaymentInDoubtOnARecordGrownByAsMuchWaitsForAPerson",
        "DeliveryPeopleTest.AQueuedCashCountOrPaymentRefusedForGoodIsListedWithTheBackEndsWords, "
        "NotDeliveredScreensTest.ARefusedQueuedChangeWaitsOnItsScreenUntilSentAgainOrLetGo",
        "n/a: a payment is never replaced by a later one; each is its own amount under its own reference", "n/a: a payment taken is never withdrawn on the till", "CreditStoresTest.AReadStartedBeforeAPaymentWasDeliveredDoesNotShowItUnpaidAfterwards", "CreditSettleTest.APaymentInDoubtOnARecordGrownByAsMuchWaitsForAPerson", "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce",
        "ShopDayKillTest.AKilledTillsCreditPaymentsReachTheBackEndOnce",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_expenses",
       {"/api/expenses"},
       {"ExpensesTest.OfflineAddsEditsAndDeletesSurviveARestartAndAreDeliveredOnce",
        "ExpensesTest.AnAddWhoseAnswerWasLostIsLookedUpInsteadOfPostedAgain, "
        "ExpensesTest.TheSynchroniserDeliversTheQueueWithoutDoublingAnExpenseWhoseAnswerWasLost, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "ExpensesTest.ARefusalForGoodLeavesItsQueueForTheNotDeliveredList, NotDeliveredScreensTest.ARefusedQueuedChangeWaitsOnItsScreenUntilSentAgainOrLetGo",
        "ExpensesTest.AnEditMadeWhileAnotherTravelsWaitsOnDiskAndGoesOnceAfterIt",
        "ExpensesTest.ADeleteWhileAnEditTravelsIsNeitherOvertakenNorReplacedByIt",
        "ExpensesTest.AnExpenseQueuedWhileADeliveryWaitsStaysQueued",
        "ExpensesTest.AnotherTillsExpenseAlikeIsNotTakenForOneWhoseAnswerWasLost",
        "ExpensesTest.AChangeAnsweredWhileALogoutRunsIsSetAsideWithTheShop",
        "ShopDayKillTest.AKilledTillsSalesAndExpensesReachTheBackEndOnceWhateverItsAnswers",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"settings",
       {"/api/settings.php", "/api/shops/me", "/api/app_settings"},
       {"SyncQueuesTest.SettingsKeysGoOneByOneAndABadOneStays", "n/a: a setting is a whole value; sent again it is the same value",
        "AppDrawerTest.ASettingsRecordRefusedForGoodWaitsInTheDrawerForSendAgainOrLetGo", "SettingsRecordTest.AQueuedCopyIsNotDeliveredOverANewerEditOnItsWay, "
        "SettingsRecordTest.SendsOfOneRecordArriveInTheOrderOfTheirEdits",
        "n/a: settings are never created or deleted, only replaced", "SettingsRecordTest.AReceiptLoadAnsweredAfterAnEditDoesNotOverwriteIt, "
        "SettingsRecordTest.AnImageChangedOfflineReachesTheBackEndAndNoLoadBringsTheOldOneBack",
        "n/a: a setting is the shop's one value; no other till's record is matched",
        "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_staff_updates",
       {"/api/staff/"},
       {"SyncQueuesTest.StaffUpdatesAndDeletesThatCannotBeSentStayQueued",
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "DeliveryPeopleTest.AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords",
        "StaffStoreTest.AChangeWaitsBehindAnOlderChangeOfTheSameMemberStillQueued", "DeliveryPeopleTest.ARemovalWaitsBehindTheMembersChangesStillQueued", "StaffStoreTest.AListReadKeepsWhatWaitsToBeSent", "n/a: an update names the back end's id of the member; no other till's record is matched",
        "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_staff_deletes",
       {"/api/staff/%1"},
       {"StaffStoreTest.DeletionAnswersAndTheOfflineQueue", "DeliveryPeopleTest.ARemovalWhoseAnswerWasLostIsDoneWhenSentAgainFindsHerGone, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "DeliveryPeopleTest.AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords", "n/a: a delete is the member's last change; nothing follows it",
        "StaffStoreTest.DeletingAMemberBeforeDeliverySendsNothingAndLeavesNothing", "DeliveryPeopleTest.AListReadAnsweredAfterARemovalDoesNotBringTheMemberBack", "n/a: a delete names the back end's id of the member; no other till's record is matched",
        "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_staff",
       {"/api/staff"},
       {"StaffStoreTest.AdditionsWithoutAConnectionAreEachKeptQueuedAndDeliveredOnce",
        "StaffStoreTest.AMemberWhoseAnswersWereLostIsAddedOnce, "
        "DeliveryPeopleTest.AMemberStoredWhoseAnswerWasLostIsOneMemberAndHisRemovalReachesHim, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "DeliveryPeopleTest.AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords", "StaffStoreTest.AChangeToAMemberNotYetDeliveredRidesOnHisAddition",
        "StaffStoreTest.DeletingAMemberBeforeDeliverySendsNothingAndLeavesNothing, "
        "DeliveryPeopleTest.AMemberStoredWhoseAnswerWasLostIsOneMemberAndHisRemovalReachesHim, "
        "DeliveryPeopleTest.AMemberRemovedWhileHisAdditionTravelsDoesNotStayOnTheBackEnd",
        "StaffStoreTest.AListReadKeepsWhatWaitsToBeSent",
        "DeliveryPeopleTest.AMemberStoredWhoseAnswerWasLostIsOneMemberAndHisRemovalReachesHim", "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce",
        "StaffDeliveryKillTest.KilledTillDeliversEveryReturnedMemberOnceUnderTheBackEndsId",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_bookings",
       {"/api/party-halls/book", "/api/party-halls/bookings/"},
       {"PartyHallServiceTest.AQueuedBookingIsDeliveredByTheSynchroniserOnce",
        "PartyHallServiceTest.ResendsAfterLostAnswersAreOneBookingForTheBackEnd, "
        "PartyHallServiceTest.ABookingAKeylessBackEndStoredIsListedOnceAndNotSentAgain, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "PartyHallServiceTest.RefusalsAtDeliveryAreListedAndASignInHolds, NotDeliveredScreensTest.ARefusedQueuedChangeWaitsOnItsScreenUntilSentAgainOrLetGo, "
        "PartyHallServiceTest.ARefusedEditOfAFoundBookingIsListedAndSentAgainFromTheList",
        "PartyHallServiceTest.AQueuedBookingEditedArrivesOnceAsLastEdited",
        "PartyHallServiceTest.OfflineBookingsAreCheckedKeptAcrossAReadAndCancelledLocally, "
        "PartyHallServiceTest.ABookingCancelledWhileItsLostTryMayHaveArrivedStaysCancelled, "
        "PartyHallServiceTest.ABookingCancelledWhileItsTryTravelsDoesNotStayBooked",
        "PartyHallServiceTest.ALateAnswerOfAnEarlierReadDoesNotReplaceALaterOnesList", "PartyHallServiceTest.ABookingAKeylessBackEndStoredIsListedOnceAndNotSentAgain",
        "LateAnswersTest.AnAnswerAfterALogoutWritesNothingForTheNextShopAndTheQueuedWorkWaitsAside", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_cash_counts",
       {"/api/cash-counts"},
       {"CashCountsSyncTest.ACountQueuedWhileADeliveryWaitsSurvivesIt",
        "CashCountsSyncTest.ACountWhoseAnswerWasLostIsLookedUpBeforeItIsSentAgain, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "DeliveryPeopleTest.AQueuedCashCountOrPaymentRefusedForGoodIsListedWithTheBackEndsWords, "
        "NotDeliveredScreensTest.ARefusedQueuedChangeWaitsOnItsScreenUntilSentAgainOrLetGo", "CashCountsSyncTest.ACountQueuedWhileADeliveryWaitsSurvivesIt",
        "n/a: a count saved is never removed or withdrawn on the till",
        "CashCountsSyncTest.AListReadWhileACountWaitsKeepsItShownUntilItIsDeliveredOnce", "CashCountsSyncTest.ACountWhoseAnswerWasLostIsLookedUpBeforeItIsSentAgain", "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.CashCountsWaitForTheShopToken"}},
      {"pending_attendance",
       {"/api/attendance"},
       {"DailyAttendanceTest.SavingTwiceQueuesOncePerMemberAndDayAndTheSynchroniserDelivers", "DeliveryPeopleTest.AMarkWhoseAnswerWasLostIsOneMarkOnTheBackEnd, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "DeliveryPeopleTest.AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords, "
        "DeliveryPeopleTest.ARefusedMarkIsUndoneAndTheSheetShowsTheBackEndsDay",
        "DailyAttendanceTest.SavingTwiceQueuesOncePerMemberAndDayAndTheSynchroniserDelivers",
        "DeliveryPeopleTest.ARemovalWaitsBehindTheMembersChangesStillQueued",
        "DailyAttendanceTest.ADayStepPullsTheShownDayOnlyAndKeepsWhatWaits, "
        "DeliveryPeopleTest.AnAttendancePullAnsweredAfterAMarkWentDoesNotPutTheOlderDayBack", "n/a: a mark names the member's back-end id and its day; no other till's record is matched",
        "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce", "StaffDeliveryKillTest.KilledTillDeliversEveryReturnedMemberOnceUnderTheBackEndsId",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"pending_salary_slips",
       {"/api/payslips"},
       {"DailyAttendanceTest.OneFlushDeliversTheStaffAttendanceAndSlipQueues", "DeliveryPeopleTest.ASlipWhoseAnswerWasLostIsOneSlipOnTheBackEnd, "
        "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd",
        "DeliveryPeopleTest.AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords, "
        "SyncQueuesTest.KeepTheFailuresLeavesExactlyTheFailedElements",
        "PayrollMonthTest.ASecondSlipOfTheMonthReplacesTheRowAndTheQueuedOne, "
        "DeliveryPeopleTest.ASlipGeneratedAgainWhileTheFirstTravelsArrivesAfterIt", "n/a: a slip's deletion is of this till's copy only: the back end takes slips and lists them, and has no removal of one; a slip not yet sent leaves the queue with it (PayrollMonthTest.ADeletedSlipLeavesTheUploadQueue), one sent stays there as every delivered slip does", "n/a: the till never reads slips back into what it shows or keeps; the month's slips are its own table's, and the back end's list is read only to look up a try whose answer was lost", "n/a: a slip names the member's back-end id and its month; no other till's record is matched", "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"raw_materials",
       {"/api/raw_materials"},
       {"DeliveryPeopleTest.ARawMaterialsChangeTheBackEndLacksOutlivesARestartAndAnUnchangedTillSendsNothing",
        "n/a: the whole list is posted; posted again it is the same list", "WholeListRefusalsTest.ARefusalForGoodWaitsOnItsScreenUntilSentAgainOrLetGoAndOtherAnswersAreTriedAgain", "DeliveryPeopleTest.ARawMaterialsChangeMadeWhileTheListTravelsFollowsIt",
        "n/a: rows are replaced by the whole list, never created one by one",
        "DeliveryPeopleTest.ARawMaterialsChangeTheBackEndLacksOutlivesARestartAndAnUnchangedTillSendsNothing",
        "n/a: the whole list is the shop's one list; no other till's row is matched",
        "LogoutTest.TheWalletLedgerAndUnsentMarksGoAsideWithTheShopAndComeBack", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "DeliveryPeopleTest.ARawMaterialsChangeTheBackEndLacksOutlivesARestartAndAnUnchangedTillSendsNothing, "
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"modifiers",
       {"/api/modifiers_master"},
       {"SyncQueuesTest.AFlushRunsEveryStepInOrderWithItsBody", "n/a: the whole list is posted; posted again it is the same list", "WholeListRefusalsTest.ARefusalForGoodWaitsOnItsScreenUntilSentAgainOrLetGoAndOtherAnswersAreTriedAgain",
        "ModifiersStoreTest.AChangeMadeWhileThePushTravelsIsPushedAfterIt", "n/a: rows are replaced by the whole list, never created one by one", "ModifiersStoreTest.AMirrorAnsweredAfterAChangeDoesNotUndoIt",
        "n/a: the whole list is the shop's one list; no other till's row is matched",
        "LogoutTest.TheWalletLedgerAndUnsentMarksGoAsideWithTheShopAndComeBack", "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"stock",
       {"/api/products/"},
       {"StockEffectsTest.AnOfflineCancelShowsAtOnceIsQueuedAndReachesTheBackEndOnce",
        "StockMovementsTest.EveryOrderOfEventsKeepsEachMovementOnce, "
        "StockMovementsTest.AnEqualCountAfterALostSendIsThisTillsOnlyByItsKey",
        "StockMovementsTest.AnEarlierWholeCountIsDeliveredOnceAndARefusalIsKeptForAPerson",
        "StockMovementsTest.EveryOrderOfEventsKeepsEachMovementOnce",
        "n/a: a count moves by a sale or a restock; nothing is created or deleted",
        "StockMovementsTest.ASaleWhileTheFirstLoadWaitsFindsItsProduct",
        "StockMovementsTest.AnEqualCountAfterALostSendIsThisTillsOnlyByItsKey",
        "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce",
        "StockKillTest.KilledTillMovesTheBackEndsCountByEachSaleAndRestockOnce",
        "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      {"table layout",
       {"/api/table_management"},
       {"TableStoreTest.AnUnsentLayoutIsSentAfterARestart, TableStoreTest.AnUnsentLayoutIsSentWhenTheConnectionReturns", "n/a: the whole layout is posted; posted again it is the same layout", "WholeListRefusalsTest.ARefusalForGoodWaitsOnItsScreenUntilSentAgainOrLetGoAndOtherAnswersAreTriedAgain",
        "TableStoreTest.AnOlderUploadAnsweredLateDoesNotStandForTheNewerLayout", "n/a: the layout is replaced whole, never created one table at a time", "TableStoreTest.AReadAnsweredAfterAChangeDoesNotUndoIt",
        "n/a: the layout is the shop's one layout; no other till's record is matched", "LogoutTest.TheWalletLedgerAndUnsentMarksGoAsideWithTheShopAndComeBack",
        "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither", "SyncQueuesTest.WithEveryQueueAbsentAFlushSendsNothingAndWritesNothing"}},
      // Stores that send a change themselves first and leave it to a queue
      // above only when that fails.
      {"store: bills",
       {"/api/orders/<id>"},
       {"StockEffectsTest.AnOfflineCancelShowsAtOnceIsQueuedAndReachesTheBackEndOnce",
        "OrderDeliveryTest.AStatusSetAfterTheAnswerWasLostReachesTheCopyTheLookupFinds",
        "OrderDeliveryTest.AChangeTheBackEndRefusesIsAnErrorAndMovesNoStock",
        "StockEffectsTest.AChangeMadeWhileACancelWaitsArrivesAfterIt",
        "OrderDeliveryTest.ACancelJustAfterDeliveryGoesToTheBackEndsIdEvenFromAScreenThatHoldsTheOldOne",
        "OrderDeliveryTest.AnEditIsOnDiskBeforeItGoesAndARefusedOneIsNotShown",
        "n/a: a change names the back end's id of this till's bill; no other till's copy is asked",
        "LateAnswersTest.AnAnswerAfterALogoutWritesNothingForTheNextShopAndTheQueuedWorkWaitsAside",
        "OrderStatusKillTest.ACancelCutOffByAKillIsEitherWaitingToBeSentOrNotShownAtAll",
        "n/a: a store sends only what a person changed"}},
      {"store: wallet",
       {},
       {"WalletStoreTest.EveryMoneyMoveAppliesOnceThroughFaults", "WalletRefundsTest.ARefundIsPaidOnceWhateverItsAnswer",
        "WalletStoreTest.ARefusedPaymentIsShownAndNeverResent",
        "n/a: a money move is never replaced by a later one; each move is its own amount under its own reference",
        "WalletRefundsTest.ADeletedBillGivesBackWhatItTook", "WalletMovesTest.AListReadRacingAQueuedPaymentCountsItOnceAndItIsSentOnce",
        "WalletMovesTest.APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillCounted",
        "WalletRefundsTest.ALoweredBillCancelledBeforeALogoutIsChargedWhatItIsWorthOnceWhenRestored",
        "WalletRefundsKillTest.ABillCancelledAtTheBackEndOwesItsRefundOnceWhereverTheTillWasKilled",
        "n/a: a store sends only what a person changed"}},
      {"store: staff",
       {},
       {"StaffStoreTest.AdditionsWithoutAConnectionAreEachKeptQueuedAndDeliveredOnce",
        "StaffStoreTest.AMemberWhoseAnswersWereLostIsAddedOnce, "
        "DeliveryPeopleTest.AMemberStoredWhoseAnswerWasLostIsOneMemberAndHisRemovalReachesHim",
        "DeliveryPeopleTest.AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords", "StaffStoreTest.AChangeWaitsBehindAnOlderChangeOfTheSameMemberStillQueued",
        "DeliveryPeopleTest.AMemberRemovedWhileHisAdditionTravelsDoesNotStayOnTheBackEnd",
        "StaffStoreTest.AListReadKeepsWhatWaitsToBeSent",
        "DeliveryPeopleTest.AMemberStoredWhoseAnswerWasLostIsOneMemberAndHisRemovalReachesHim", "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce",
        "StaffDeliveryKillTest.KilledTillDeliversEveryReturnedMemberOnceUnderTheBackEndsId",
        "n/a: a store sends only what a person changed"}},
      {"store: halls",
       {"/api/party-halls"},
       {"PartyHallServiceTest.AQueuedBookingIsDeliveredByTheSynchroniserOnce",
        "PartyHallServiceTest.ResendsAfterLostAnswersAreOneBookingForTheBackEnd, "
        "PartyHallServiceTest.ABookingAKeylessBackEndStoredIsListedOnceAndNotSentAgain",
        "PartyHallServiceTest.RefusalsAtDeliveryAreListedAndASignInHolds", "PartyHallServiceTest.AQueuedBookingEditedArrivesOnceAsLastEdited",
        "PartyHallServiceTest.ABookingCancelledWhileItsTryTravelsDoesNotStayBooked",
        "PartyHallServiceTest.ALateAnswerOfAnEarlierReadDoesNotReplaceALaterOnesList",
        "PartyHallServiceTest.ABookingAKeylessBackEndStoredIsListedOnceAndNotSentAgain", "LogoutStopTest.AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce",
        "StoreKillTest.AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither", "n/a: a store sends only what a person changed"}},
  };
  // Handed out by reference to the one static table, which is what lets rowNamed return a pointer
  // into it that stays valid after the call.
  return table;
}

// Routes the till writes to only while a person waits for the answer, or
// only reads: nothing of the till's waits to be delivered through them.
const QHash<QString, QString>& onlineOnly() {
  // The key is the route text exactly as the sources write it and the value is the reason, which
  // must not be blank. An entry is checked in both directions: it excuses a route that no row
  // owns, and it must still occur in the sources. A route that gains a queue belongs in a row
  // instead. "/api/products" is listed here, while "/api/products/" with its final slash belongs
  // to the stock row.
  static const QHash<QString, QString> list = {
      {"/api/app-updates/latest", "a read: whether a newer build exists"},
      {"/api/categories", "edited on a form that waits for the back end's answer"},
      {"/api/products", "the catalogue is edited on a form that waits for the answer; stock goes by its row"},
      {"/api/clients", "client accounts are edited on a form that waits for the answer"},
      {"/api/clients/products", "client accounts are edited on a form that waits for the answer"},
      {"/api/credit-payment-transactions", "a read of the back end's ledger"},
      {"/api/party-halls/%1/availability", "a read: a hall's free times"},
      {"/api/print_queue", "the back end's own print queue: printed jobs are marked while the printer answers"},
      {"/api/shops/login", "a sign-in needs the back end's answer"},
      {"/api/shops/register", "a new account needs the back end's answer"},
      {"/api/shops/forgot-password/send-code", "needs the back end's answer"},
      {"/api/shops/forgot-password/verify-and-reset", "needs the back end's answer"},
      {"/api/web-auth/session/approve", "approves a browser's sign-in, which waits for it"},
      {"/api/support/me", "a help message is sent while the person waits, and shown unsent otherwise"},
      {"/api/sync-log", "progress reports of the synchroniser, not the shop's work; a lost one is not wanted again"},
      {"/api/task-manager", "a read of the day's tasks"},
      {"/api/task-manager/reminders", "a reminder is made on a form that waits for the answer"},
      {"/api/task-manager/settings", "task settings are saved on a form that waits for the answer"},
      {"/api/task-manager/status", "a task's tick is sent while the list waits for the answer"},
      {"/api/upload", "a picture goes up while its form waits for the address it gets"},
      {"/api/upload-voicenote", "a voice note goes up while its order waits for the address it gets"},
      {"/api/wallet", "a read of the wallets"},
      {"/api/wallet/search", "a read: a search"},
      {"/api/wallet/transactions", "a read of one wallet's moves"},
      {"/api/wallet/activate", "a wallet is opened while the person waits for the back end's id"},
      {"/api/wallet/toggle-freeze", "a freeze is set while the person waits for the answer"},
  };
  return list;
}

// --- the preference keys -------------------------------------------------

using logout::Keep;

// Names the sources write through the preferences store that are no key.
const QSet<QString> kNotKeys = {
    QStringLiteral("pending_acceptance"),   // a bill's status
    QStringLiteral("pending_permissions"),  // a secret; the logout sets it aside with the queues itself
};

// Holds two answers that may differ: the class a key ought to have and, for a known gap, the class
// it has now. table_management_unsynced is declared SetAside with today set to Cleared, so the
// check accepts Cleared for it. Without today, the check expects keep itself.
struct KeyClass {
  // The intended class. keysALogoutSetsAside goes by this one even where today names another.
  Keep keep;
  // For the reader of the table only; no check looks at it.
  const char* why;
  // The class the logout gives the key today when it is not yet the sound one.
  std::optional<Keep> today = std::nullopt;
};

// The class each key of the sources should have at a logout. A key ending in
// "_" stands for every key it begins.
const QHash<QString, KeyClass>& declaredKeys() {
  // One-letter names keep the table readable: D stays with the device, A is set aside, C is
  // cleared.
  const Keep D = Keep::Device, A = Keep::SetAside, C = Keep::Cleared;
  // An entry ending in "_" is a prefix, and any other entry matches only the whole key. Both kinds
  // may cover the same key: rs_logoBase64 has an entry of its own although "rs_" covers it too,
  // and declaredClass then takes the exact one. A new queue named "pending_..." needs no entry,
  // because the last prefix already declares it SetAside. A key that must behave differently from
  // its prefix needs its own full entry.
  static const QHash<QString, KeyClass> keys = {
      {"app_language", {D, "the till's language"}},
      {"device_hold_till_id", {D, "this till's number among the shop's tills"}},
      {"device_bill_till_keys_since", {D, "which bills' keys carry the till; a queue taken back keeps its keys"}},
      {"device_print_relay_base_url", {D, "where this computer's print relay answers"}},
      {"web_back_office_url", {D, "an address of the product's own site"}},
      {"web_feedback_url", {D, "an address of the product's own site"}},
      {"enable_weighing_scale", {C, "a shop's choice"}},
      {"installed_build_number", {C, "read again at start"}},
      {"last_attempted_update_date", {C, "the next start tries again"}},
      {"is_demo_mode", {C, "the logout writes it off itself"}},
      {"is_first_launch", {C, "the next sign-in starts as a first launch"}},
      {"is_onboarding_complete", {C, "the next shop is asked again"}},
      {"shop_token", {C, "the shop's sign-in"}},
      {"shop_id", {C, "the shop's"}},
      {"selected_country_code", {C, "the shop's"}},
      {"selected_phone_prefix", {C, "the shop's"}},
      {"active_role", {C, "the shop's"}},
      {"role_permissions", {C, "the shop's"}},
      {"bills_active_sort", {C, "a view of the shop's bills"}},
      {"grid_layout_mode", {C, "a view"}},
      {"product_view_mode", {C, "a view"}},
      {"combine_mode", {C, "a view"}},
      {"daily_orders_selected_categories", {C, "a view of the shop's categories"}},
      {"bs_", {C, "the shop's business settings, read again from the back end"}},
      {"gs_", {C, "the shop's general settings, read again from the back end"}},
      {"rs_", {C, "the shop's receipt settings, read again from the back end"}},
      {"rs_logoBase64", {C, "the shop's receipt logo"}},
      {"rs_qrCodeBase64", {C, "the shop's receipt code"}},
      {"cache_all_bookings", {C, "a copy of what the back end holds"}},
      {"cache_expenses", {C, "a copy of what the back end holds"}},
      {"cache_party_halls", {C, "a copy of what the back end holds"}},
      {"cached_shop_profile", {C, "a copy of what the back end holds"}},
      {"shop_profile_address", {C, "the shop's"}},
      {"shop_profile_email", {C, "the shop's"}},
      {"shop_profile_name", {C, "the shop's"}},
      {"shop_profile_phone", {C, "the shop's"}},
      {"cash_flow_entries", {C, "the shop's, read again from the back end"}},
      {"chat_link_base_url", {C, "the shop's link"}},
      {"online_menu_base_url", {C, "the shop's link"}},
      {"recharge_page_base_url", {C, "the shop's link"}},
      {"share_link_base_url", {C, "the shop's link"}},
      {"last_support_message_id", {C, "the shop's help chat"}},
      {"offline_est_sequence", {C, "numbers of the shop's bills"}},
      {"print_queue_printed_unacknowledged", {C, "the back end's print jobs of the shop"}},
      {"print_relay_last_event_id", {C, "the shop's relay"}},
      {"settled_credit_expenses", {C, "a copy of settlements the back end holds"}},
      {"settled_credit_orders_v2", {C, "a copy of settlements the back end holds"}},
      // Named through constants of the wallet's, which the scan below does not follow.
      {"wallet_bill_charges", {A, "what each wallet bill of this till took; a restore after the shop's return charges by it"}},
      {"wallet_moves_claimed", {A, "which wallet moves this till already counted"}},
      {"sync_errors", {C, "a log of the shop's passes"}},
      {"voice_order_model", {C, "the shop's"}},
      {"voice_order_model_address", {C, "the shop's"}},
      {"whatsapp_due_template", {C, "the shop's texts"}},
      {"whatsapp_template", {C, "the shop's texts"}},
      {"whatsapp_sent_orders", {C, "the shop's"}},
      {"table_management_spaces", {C, "the shop's layout, read again from the back end"}},
      {"table_management_tables", {C, "the shop's layout, read again from the back end"}},
      {"table_management_unsynced", {A, "a layout the back end lacks", C}},
      {"table_management_changed", {A, "which tables and spaces of a layout the back end lacks this till changed", C}},
      {"modifiers_unpushed_changes", {A, "modifiers the back end lacks"}},
      {"raw_materials_unsent", {A, "raw-material changes the back end lacks"}},
      {"raw_materials_changes", {A, "which raw materials and fields this till changed that the back end lacks"}},
      {"wallet_refills_taken", {A, "the refills taken at this till, which the shop's day counts"}},
      {"pending_", {A, "a queue of work the back end lacks"}},
  };
  // A reference to the static table, so the iterators that callers take from separate calls belong
  // to the same container.
  return keys;
}

// The preference keys the sources name: a text handed to the preferences
// store, a constant handed to it in its file or its header, and each
// "pending_..." queue.
QSet<QString> preferenceKeysInSources() {
  // The shared front of the patterns below: a receiver named pref, prefs or prefs_, or the store's
  // instance, then an accessor and its opening bracket. The list of accessors runs on across two
  // raw strings, so the "|" that ends the first one is needed. Without it, setString and
  // setStringList would fuse into one name that matches neither. An accessor added to the store
  // has to be added here before keys used only through it are found.
  const QString call = QStringLiteral(
      R"re((?:\bprefs_?|PreferencesStore::instance\(\))\s*(?:->|\.)\s*)re"
      R"re((?:getBool|getInt|getDouble|getString|getStringList|storedText|setBool|setInt|setDouble|setString|)re"
      R"re(setStringList|remove|contains|value)\(\s*)re");
  // The key must be the first argument, with or without QStringLiteral around it. In
  // prefs_->setInt("shop_id", 4) the captured text is shop_id.
  const QRegularExpression literal(call + QStringLiteral(R"re((?:QStringLiteral\()?"([^"]+)")re"));
  // Looks at every quoted text of this shape, whatever is done with it, so a queue is found even
  // when its name reaches the store through a helper. The price is that other texts of the same
  // shape match as well, which is why kNotKeys is subtracted at the end.
  static const QRegularExpression queue(QStringLiteral(R"re("(pending_[a-z0-9_]+)")re"));
  // Finds where a constant gets its text, written with =, a brace or a bracket. Group 1 is the
  // constant's name and group 2 the text. A match alone proves nothing about preferences, since
  // constants hold other texts too, so the loop below asks for a use before it takes the text as a
  // key.
  static const QRegularExpression constant(
      QStringLiteral(R"re(\b(k\w+)\s*(?:=|\{|\()\s*QStringLiteral\("([^"]*)"\))re"));
  const auto& sources = test::programSources();
  // A set, because one key is usually read and written in several places and would otherwise be
  // reported once for each.
  QSet<QString> keys;
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    const QString& text = it.value();
    // Drops only the last extension, so "a/b.cpp" and "a/b.h" both give "a/b", and a name with an
    // inner dot keeps it.
    const QString stem = it.key().section(QLatin1Char('.'), 0, -2);
    // A constant is often defined in the header and used in the source, or the other way round, so
    // a use is searched in the two texts joined. When one of the pair does not exist, value()
    // gives an empty text and the search goes on in the other.
    const QString both = sources.value(stem + QStringLiteral(".h")) + sources.value(stem + QStringLiteral(".cpp"));
    for (auto m = literal.globalMatch(text); m.hasNext();) keys.insert(m.next().captured(1));
    for (auto m = queue.globalMatch(text); m.hasNext();) keys.insert(m.next().captured(1));
    // Definitions are taken from this file alone, while their use may be in its partner. A pair of
    // header and source is visited once for each, and the set absorbs any repeat.
    for (auto m = constant.globalMatch(text); m.hasNext();) {
      const auto found = m.next();
      const QString name = QRegularExpression::escape(found.captured(1));
      // One scope in front of the name is allowed, as in Store::kKey. The closing \b keeps kOrders
      // from being taken as used when only kOrdersOld is.
      const QRegularExpression used(call + QStringLiteral(R"re((?:\w+::)?)re") + name + QStringLiteral(R"re(\b)re"));
      // A batch write passes its keys inside a JSON object, where the accessor pattern cannot see
      // them. This one matches the constant that opens the object's first pair, as in
      // setMany(QJsonObject{{kKey, value}}).
      const QRegularExpression many(QStringLiteral(R"re(setMany\(\s*QJsonObject\s*\{\s*\{\s*(?:\w+::)?)re") + name +
                                    QStringLiteral(R"re(\b)re"));
      // What goes into the set is the key's text, group 2, and not the constant's name: the
      // declared classes and the logout both work on texts.
      if (both.contains(used) || both.contains(many)) keys.insert(found.captured(2));
    }
  }
  // Subtracted after all files are read, because the patterns would bring the two names back with
  // every file that mentions them.
  return keys - kNotKeys;
}

// Finds a key's class in two steps: an entry for the whole key wins, and otherwise the longest
// fitting prefix decides. pending_orders has no entry of its own, so it gets the class of
// "pending_". A key that fits neither way gives nullopt, which keyFaults reports as having no
// declared class.
std::optional<KeyClass> declaredClass(const QString& key) {
  const auto& keys = declaredKeys();
  // Must come before the prefix search, or a key such as rs_qrCodeBase64 would be answered by
  // "rs_" and its own entry would have no effect.
  if (const auto it = keys.constFind(key); it != keys.cend()) return *it;
  QString prefix;
  // A hash is walked in no fixed order, so taking the first prefix that fits could change from run
  // to run. Keeping the longest makes the answer the same each time, even if a longer prefix is
  // later added beside a shorter one.
  for (auto it = keys.begin(); it != keys.end(); ++it)
    if (it.key().endsWith(QLatin1Char('_')) && key.startsWith(it.key()) && it.key().size() > prefix.size())
      prefix = it.key();
  // Only an entry ending in "_" can set the prefix, so an empty one means that none fitted.
  if (prefix.isEmpty()) return std::nullopt;
  return keys.value(prefix);
}

// --- the checks ----------------------------------------------------------

QStringList stepNames() {
  // Collects the names from both lists of the table, those run every period first and then those
  // of a flush. A step that is in both is named once, so one row answers for it.
  QStringList names;
  // Kept in a named local because the loop takes the addresses of two of its lists, which have to
  // stay alive until the loop ends.
  const SyncTable table = appSyncTable();
  for (const auto* steps : {&table.everyPeriod, &table.flush})
    for (const SyncStep& s : *steps)
      if (!names.contains(s.name)) names << s.name;
  return names;
}

// Walks the rows and returns the first of that name, so a second row with the same name would not
// be reached from here. The result is null when there is no such row, and stepsWithoutRow turns
// that into a fault.
const Row* rowNamed(const QString& name) {
  for (const Row& r : rows())
    if (name == QLatin1String(r.name)) return &r;
  return nullptr;
}

// What is wrong with one cell: empty, or naming a test no test source defines.
std::optional<QString> cellFault(const char* cell) {
  // A null pointer, left by a row with too few cells, is read as empty text and so reported like a
  // cell of blanks.
  const QString text = QString::fromUtf8(cell ? cell : "").trimmed();
  if (text.isEmpty()) return QStringLiteral("empty");
  // Settled before the text is split, because a reason is prose and may contain commas. Splitting
  // it would report each part of the sentence as an unknown test.
  if (text.startsWith(QLatin1String("n/a:"))) {
    // The prefix "n/a:" is four characters long, so mid(4) is the reason. A bare "n/a:" or one
    // followed only by blanks is a fault.
    if (text.mid(4).trimmed().isEmpty()) return QStringLiteral("n/a without why");
    return std::nullopt;
  }
  // Every unknown name is collected before returning, so a cell with two misspelt tests is put
  // right in one go and not one per run.
  QStringList unknown;
  // Names are trimmed because the cells separate them with ", ", which leaves a blank in front of
  // each name after the first. The comparison is with the full "Suite.Name".
  for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!test::testNamesInSources().contains(name.trimmed())) unknown << name.trimmed();
  if (unknown.isEmpty()) return std::nullopt;
  return QStringLiteral("no such test: ") + unknown.join(QStringLiteral(", "));
}

// Whether a row's C2 cell names the table of lost answers for a step that
// table does not run: its name would vouch for a row it never drives.
bool namesTheLostAnswerTableWithoutItsRow(const QString& row, const char* cell) {
  // Both halves are needed. A cell that does not mention that suite has nothing to prove here, and
  // a row the table does run may mention it. Only the mention without the run gives true. The row
  // name is compared exactly, so it has to be spelt the same in both tables.
  return QString::fromUtf8(cell).contains(QLatin1String("StoreLostAnswerTest.")) &&
         !test::stepsOfTheLostAnswerTable().contains(row);
}

// Keeps the order of the steps it is given, so the test can compare the result with a plain list.
QStringList stepsWithoutRow(const QStringList& steps) {
  QStringList out;
  for (const QString& s : steps)
    if (!rowNamed(s)) out << s;
  return out;
}

// Reports each route that neither a row nor onlineOnly accounts for. One claim is enough, and a
// route claimed by several rows is no fault. Since texts are compared whole, a route newly written
// with a different ending counts as a new route and needs its own claim.
QStringList routesWithoutOwner(const QSet<QString>& routes) {
  // Gathered once from all rows, so that each route of the sources costs one lookup instead of a
  // walk over the table.
  QSet<QString> owned;
  for (const Row& r : rows())
    for (const QString& route : r.routes) owned.insert(route);
  QStringList out;
  for (const QString& route : routes)
    if (!owned.contains(route) && !onlineOnly().contains(route)) out << route;
  // The routes come out of a set in no fixed order. Sorting gives the test a list it can compare
  // and keeps failure messages alike between runs.
  out.sort();
  return out;
}

// Keys without a declared class, and keys whose class at a logout is not the
// declared one (a known gap counts only while it is still a gap).
QStringList keyFaults(const QSet<QString>& keys) {
  // Yields at most one fault for a key: either nothing is declared for it, or the logout's class
  // differs from the expected one. The faults are texts that begin with the key, so a failed
  // comparison names the key directly.
  QStringList out;
  for (const QString& key : keys) {
    const std::optional<KeyClass> declared = declaredClass(key);
    // Without a declaration there is nothing to compare with, and reading declared further down
    // would be an access to an empty optional.
    if (!declared) {
      out << key + QStringLiteral(": no declared class");
      continue;
    }
    // The logout's own function is asked, so the check follows the real rule and not a copy of it.
    // It takes the stored value besides the key, and every key is asked with the same short text.
    const Keep actual = logout::classOfKey(key, QJsonValue(QStringLiteral("x")));
    // With a known gap the expected class is today, otherwise keep. For table_management_changed
    // that is Cleared now. Once the logout answers SetAside for it, the key turns up as a fault
    // until today is removed from its entry, so a closed gap cannot stay in the table unnoticed.
    if (actual != declared->today.value_or(declared->keep))
      out << key + QStringLiteral(": the logout gives it another class");
  }
  // Sorted for the same reason as the routes: the keys arrive from a set.
  out.sort();
  return out;
}

// Compares steps and rows in both directions, then reads every cell. To add a step, give it a row
// with ten cells that name existing tests or state a reason; to remove one, take its row away too.
TEST(DeliveryConformanceTest, EveryStepOfTheSynchroniserHasARowAndEveryCellSaysSomething) {
  const QStringList steps = stepNames();
  // Nineteen is the number of rows here that are not stores. ASSERT ends the test if the step
  // table comes back short, since the comparison for missing rows would pass easily on an empty
  // list.
  ASSERT_GE(steps.size(), 19);
  // Comparing with an empty list, instead of asking whether the result is empty, makes a failure
  // print the names of the steps that lack a row.
  EXPECT_EQ(stepsWithoutRow(steps), QStringList());
  // A row of a step that is gone would hold cells nobody reads.
  for (const Row& r : rows()) {
    const QString name = QString::fromUtf8(r.name);
    // Stores send for themselves and are no steps of the synchroniser, so their rows are left out
    // of this direction. Their cells are checked below like all others.
    if (!name.startsWith(QLatin1String("store: "))) EXPECT_TRUE(steps.contains(name)) << r.name;
    // ADD_FAILURE records the fault and goes on, so one run lists every bad cell of every row. A
    // message such as "stock C4: empty" gives the row and the column by its printed number.
    for (int c = 0; c < kColumns; ++c)
      if (const auto fault = cellFault(r.cells[c])) ADD_FAILURE() << r.name << " C" << (c + 1) << ": " << fault->toStdString();
    // A separate check, because cellFault is satisfied once the named test exists. The lost-answer
    // test is one test that runs many steps, so its existence does not show that this row's step
    // is among them.
    EXPECT_FALSE(namesTheLostAnswerTableWithoutItsRow(name, r.cells[C2AnswerLost])) << r.name << " C2: the table has no such row";
  }
  // The checks themselves catch a made-up step and a made-up cell.
  EXPECT_EQ(stepsWithoutRow(steps + QStringList{QStringLiteral("loyalty points")}),
            QStringList{QStringLiteral("loyalty points")});
  // The three bad cells each reach a different branch: no text, a reason left out, and a name that
  // no test source defines. The good cell after them shows that cellFault does not simply reject
  // everything.
  EXPECT_TRUE(cellFault(""));
  EXPECT_TRUE(cellFault("n/a:"));
  EXPECT_TRUE(cellFault("SyncOrdersTest.NoSuchTest"));
  EXPECT_FALSE(cellFault("SyncOrdersTest.BillsQueuedDuringAPassStay"));
  // The one cell is used against two rows. It passes cellFault, as the test exists, and is then
  // refused for the made-up step and accepted for pending_staff, which shows that the row decides
  // the outcome and not the text.
  const char* lostAnswers = "StoreLostAnswerTest.AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd";
  EXPECT_FALSE(cellFault(lostAnswers));
  EXPECT_TRUE(namesTheLostAnswerTableWithoutItsRow(QStringLiteral("loyalty points"), lostAnswers));
  EXPECT_FALSE(namesTheLostAnswerTableWithoutItsRow(QStringLiteral("pending_staff"), lostAnswers));
}

// Every route found in the sources has to be claimed, and every online-only entry has to be found
// in the sources. A new route therefore fails here until someone decides whether a queue delivers
// it or a person waits for its answer.
TEST(DeliveryConformanceTest, EveryRouteWrittenToIsOwnedByARowOrSaysWhyItIsOnlineOnly) {
  const QSet<QString> routes = test::routeTextsInSources();
  // Guards against a scan that found little or nothing: with no routes the check for owners would
  // pass without having compared anything.
  ASSERT_GT(routes.size(), 40) << "the sources were not found";
  EXPECT_EQ(routesWithoutOwner(routes), QStringList());
  for (auto it = onlineOnly().begin(); it != onlineOnly().end(); ++it) {
    EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
    // The opposite direction. An entry whose route has left the sources would otherwise remain,
    // and would silently excuse the same text if it were used again for something that needs a
    // queue.
    EXPECT_TRUE(routes.contains(it.key())) << "no longer in the sources: " << it.key().toStdString();
  }
  // The made-up route is added to the real ones, so this also shows that the finder picks one
  // unclaimed route out of a full set and reports nothing else.
  EXPECT_EQ(routesWithoutOwner(routes + QSet<QString>{QStringLiteral("/api/loyalty/redeem")}),
            QStringList{QStringLiteral("/api/loyalty/redeem")});
}

// Ties three things together: the keys the sources use, the class declared for each, and the class
// the logout's function gives. A new key fails here until it has an entry or fits a prefix, which
// makes its fate at a logout a decision and not an accident.
TEST(DeliveryConformanceTest, EveryPreferenceKeyHasTheClassALogoutGivesIt) {
  const QSet<QString> keys = preferenceKeysInSources();
  // The two anchors cover different ways of finding a key. pending_orders has the shape the queue
  // pattern looks for, while device_hold_till_id does not, so only an accessor call or a constant
  // can have brought it in. If either is absent the scan is broken and an empty list of faults
  // would mean nothing.
  ASSERT_TRUE(keys.contains(QStringLiteral("pending_orders"))) << "the sources were not read";
  ASSERT_TRUE(keys.contains(QStringLiteral("device_hold_till_id")));
  EXPECT_EQ(keyFaults(keys), QStringList());
  // The made-up key begins with none of the declared prefixes, so it has to come back as
  // undeclared.
  EXPECT_EQ(keyFaults({QStringLiteral("loyalty_points_unsent")}),
            QStringList{QStringLiteral("loyalty_points_unsent: no declared class")});
  // A gap the logout closes must leave this table too, or it would hide the next one.
  for (auto it = declaredKeys().begin(); it != declaredKeys().end(); ++it)
    if (it->today) EXPECT_NE(*it->today, it->keep) << it.key().toStdString();
}

}  // namespace

// Defined outside the unnamed namespace so that other test sources can call it. It gives them the
// keys to be set aside as derived from the sources and the declarations, so a new queue joins
// those tests without a second list to maintain.
QStringList test::keysALogoutSetsAside() {
  // Starts from the scan, which is what supplies the single queues: "pending_" only declares their
  // class and names none of them.
  QSet<QString> keys = preferenceKeysInSources();
  // Adds the declared keys the scan does not reach, such as wallet_moves_claimed. Prefix entries
  // are passed over, because "pending_" is not itself a key that anything stores.
  for (auto it = declaredKeys().begin(); it != declaredKeys().end(); ++it)
    if (!it.key().endsWith(QLatin1Char('_'))) keys.insert(it.key());
  QStringList out;
  for (const QString& key : keys)
    if (const auto declared = declaredClass(key); declared && declared->keep == Keep::SetAside) out << key;
  // Gives callers a fixed order; the set they are collected from has none.
  out.sort();
  return out;
}

}  // namespace tallimor
