# Each case writes a small tree (app/alpha, app/beta, shared/kit), configures it with the
# rule and checks whether the configure failed and what it named.
include(${CMAKE_CURRENT_LIST_DIR}/rule_case.cmake)
set(passed 0)
set(failed 0)

function(write_tree dir beta_include beta_uses kit_include)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/app/alpha/alpha_page.h "#pragma once\n#include <gtkmm.h>\nclass AlphaPage {};\n")
  file(WRITE ${dir}/app/alpha/alpha_state.h "#pragma once\n#include <string>\nstruct AlphaState {};\n")
  file(WRITE ${dir}/app/alpha/alpha.cc "#include \"app/alpha/alpha_page.h\"\n")
  file(WRITE ${dir}/app/beta/beta_view.cc "#include \"app/destinations.h\"\n${beta_include}\n")
  file(WRITE ${dir}/app/destinations.h "#pragma once\n")
  file(WRITE ${dir}/shared/kit/kit.cc "${kit_include}\n")
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
include(${KV_RULE})
kv_check_includes(\${CMAKE_SOURCE_DIR} app/alpha)
kv_check_includes(\${CMAKE_SOURCE_DIR} app/beta ${beta_uses})
kv_check_includes(\${CMAKE_SOURCE_DIR} shared/kit)
kv_check_includes(\${CMAKE_SOURCE_DIR} app)
")
endfunction()

# case name | include in beta | USES of beta | include in the kit | should fail | texts the failure names
function(run_case name beta_include beta_uses kit_include should_fail)
  set(dir ${KV_SCRATCH}/${name})
  write_tree(${dir} "${beta_include}" "${beta_uses}" "${kit_include}")
  kv_rule_case(${name} ${dir} ${should_fail} ${ARGN})
  set(passed ${passed} PARENT_SCOPE)
  set(failed ${failed} PARENT_SCOPE)
endfunction()

run_case(page_of_another_area "#include \"app/alpha/alpha_page.h\"" "" "" TRUE
  "app/beta/beta_view.cc" "app/alpha/alpha_page.h")
run_case(unlisted_state "#include \"app/alpha/alpha_state.h\"" "" "" TRUE
  "app/beta/beta_view.cc" "app/alpha/alpha_state.h")
run_case(listed_state "#include \"app/alpha/alpha_state.h\"" "USES app/alpha/alpha_state.h" "" FALSE)
run_case(listed_page "#include \"app/alpha/alpha_page.h\"" "USES app/alpha/alpha_page.h" "" TRUE
  "app/alpha/alpha_page.h" "GTK")
run_case(kit_includes_app "" "" "#include \"app/destinations.h\"" TRUE "shared/kit/kit.cc" "app/destinations.h")
run_case(own_area_and_root "#include \"app/beta/beta_view.h\"" "" "" FALSE)

message("include rule: ${passed} passed, ${failed} failed")
if(failed GREATER 0)
  message(FATAL_ERROR "include rule: ${failed} case(s) failed")
endif()
