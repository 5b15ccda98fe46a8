/*
 * Walks the table in order and tests each row against the state that earlier rows have written, so
 * a row must stand after those its tests read.
 */
#include "core/feature_table.h"

namespace tamrisk {

void InstallFeatureRows(std::span<const FeatureRow> rows, FeatureContext& context, LineSink log) {
  for (const FeatureRow& row : rows) {
    if (row.condition != nullptr && !row.condition(context.settings, context.state)) continue;
    const FeatureDependency& dependency = row.dependency;
    if (dependency.met != nullptr && !dependency.met(context.settings, context.state)) {
      if (dependency.skip.text != nullptr) log(dependency.skip.level, dependency.skip.text);
      continue;
    }
    const bool installed = row.install(context);
    // Stored on failure too; a row skipped above leaves its field as it was.
    if (row.result != nullptr) context.state.*row.result = installed;
    if (installed && row.success.text != nullptr) log(row.success.level, row.success.text);
    if (!installed && row.failure.text != nullptr) log(row.failure.level, row.failure.text + context.reason);
  }
}

}  // namespace tamrisk
