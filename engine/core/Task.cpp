/*
 * Rethrows the stored exception to sort it by type: cancellations are swallowed, a std::exception
 * is logged with its text and anything else as unknown.
 */
#include "engine/core/Task.h"

#include "engine/core/Log.h"

namespace engine::detail {

void ReportDroppedTaskFailure(std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceled&) {
    } catch (const std::exception& e) {
        Log::Warning(std::string("unobserved task failure: ") + e.what());
    } catch (...) {
        Log::Warning("unobserved task failure: unknown error");
    }
}

}  // namespace engine::detail
