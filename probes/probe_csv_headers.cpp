/*
 * Builds the header lines whose columns depend on phase names or repeated groups. The rows are
 * written elsewhere, so a change of order or number here needs the same change there.
 */
#include "probes/probe_csv_headers.h"

#include "profiler/zone_names.h"

namespace tamrisk {

std::string CensusCsvHeader() {
  std::string header = "window,elapsed_s,slot";
  // The prefixes carry the separating comma. Two groups of eight phases after three fixed columns
  // make 19.
  for (const char* prefix : {",m_", ",o_"}) {
    for (std::uint8_t phase = 0; phase < 8; ++phase) header += std::string(prefix) + PhaseName(phase);
  }
  return header + "\n";
}

std::string NewtonCsvHeader() {
  std::string header = "window,elapsed_s,window_s,updates,update_us,update_main_us,tiny_steps,last_step";
  // The counts 8 and 16 must equal the sizes of the snapshot's phases and threads, which
  // NewtonCsvRow writes in full.
  for (int i = 0; i < 8; ++i) header += ",perf" + std::to_string(i) + "_us";
  for (int i = 0; i < 16; ++i) header += ",thread" + std::to_string(i) + "_us";
  // In the order of the timed ids from kCollide.
  for (const char* name :
       {"collide", "pointdist", "colray", "worldray", "aabb", "force", "transform", "overlap", "contact"}) {
    const std::string n = name;
    header += "," + n + "_calls," + n + "_us," + n + "_main_calls," + n + "_main_us";
  }
  header +=
      ",set_matrix,set_velocity,set_omega,freeze,unfreeze,autosleep_on,autosleep_off,add_force,set_force,add_torque,"
      "add_impulse,create_body,destroy_body,census_serial,census_ms,threads,bodies,constraints,static_bodies,"
      "dynamic_bodies,dynamic_frozen,dynamic_sleeping,dynamic_autosleep_off,solver,friction,platform,"
      "requested_threads,applied_threads,step\n";
  return header;
}

}  // namespace tamrisk
