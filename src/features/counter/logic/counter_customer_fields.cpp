/*
 * Makes the counter's customer fields on demand, each value starting out with empty texts.
 */
#include "features/counter/logic/counter_customer_fields.h"

namespace tallimor {

const Provider<CounterCustomerFields> counterCustomerFieldsProvider{
    QStringLiteral("counterCustomerFieldsProvider"),
    [](ProviderContainer&) { return std::make_shared<CounterCustomerFields>(); }};

}  // namespace tallimor
