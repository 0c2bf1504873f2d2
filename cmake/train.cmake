# Runs the instrumented qrn_asm on a training set: every bundled example (as
# its top comment assembles it) and every encoding-table row that assembles
# alone, many times over. The profile it leaves steers the optimised build.
#
#   cmake -DQRN=<instrumented qrn_asm> -DSOURCE=<source tree> -DWORK=<scratch>
#         -DPROFILE=<profile directory> -DSTAMP=<file> [-DREPEAT=n] [-DSTRICT=ON]
#         -P train.cmake
#
# Every input assembles, so it says nothing unless the build is wrong: an
# input that fails is named with qrn_asm's first message, as a warning (an
# error with STRICT, as the test of the training set runs it).
cmake_minimum_required(VERSION 3.20)
foreach(v QRN SOURCE WORK PROFILE STAMP)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "train.cmake needs -D${v}=...")
  endif()
endforeach()
if(NOT DEFINED REPEAT)
  set(REPEAT 40)
endif()

# Runs qrn_asm once with the arguments after the input's name; a failure is
# reported with the first line qrn_asm wrote about it.
function(train_run input)
  execute_process(COMMAND "${QRN}" ${ARGN} WORKING_DIRECTORY "${SOURCE}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    string(REGEX MATCH "\\*\\*Error\\*\\*[^\n]*" first "${out}${err}")
    if(STRICT)
      message(FATAL_ERROR "training: ${input} did not assemble (${code}): ${first}")
    endif()
    message(WARNING "training: ${input} did not assemble (${code}): ${first}")
  endif()
  set(code "${code}" PARENT_SCOPE)
endfunction()

# The counts of one training run only.
file(REMOVE_RECURSE "${PROFILE}" "${WORK}")
file(MAKE_DIRECTORY "${PROFILE}" "${WORK}")

# Rows "mode | statement | bytes" of the encoding tables. Brackets and
# semicolons are masked while the text is a CMake list.
file(GLOB tables "${SOURCE}/tests/cases/*.enc")
foreach(mode 16 32 64)
  set(rows_${mode} "")
endforeach()
foreach(table ${tables})
  file(READ "${table}" text)
  string(REPLACE "[" "<qrn-lb>" text "${text}")
  string(REPLACE "]" "<qrn-rb>" text "${text}")
  string(REPLACE ";" "<qrn-sc>" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(16|32|64) *\\| *([^|]*[^| ]) *\\| *(.*)$")
      continue()
    endif()
    set(mode "${CMAKE_MATCH_1}")
    set(statement "${CMAKE_MATCH_2}")
    # Errors, several statements and labels stay out: the program must
    # assemble as a whole. So do prefixes alone on a line, which would take
    # the next row's instruction as theirs (`lock` before `sahf`).
    string(TOLOWER "${statement}" lower)
    if(CMAKE_MATCH_3 MATCHES "^error" OR statement MATCHES "\\\\n" OR statement MATCHES ":" OR
       lower MATCHES "^((lock|rep|repe|repz|repne|repnz) *)+$")
      continue()
    endif()
    string(APPEND rows_${mode} "${statement}\n")
  endforeach()
endforeach()
foreach(mode 16 32 64)
  string(REPLACE "<qrn-lb>" "[" body "${rows_${mode}}")
  string(REPLACE "<qrn-rb>" "]" body "${body}")
  string(REPLACE "<qrn-sc>" ";" body "${body}")
  string(REPEAT "${body}" ${REPEAT} body)
  file(WRITE "${WORK}/table${mode}.asm" "section \"c\" class_code\n.use${mode}\n${body}")
  train_run(table${mode}.asm -q -binary "${WORK}/table${mode}.asm" "${WORK}/table${mode}.bin")
endforeach()

# The examples, from the top of the source tree with the options of the
# command their top comment gives (they include files by that path).
file(GLOB examples "${SOURCE}/examples/*.asm")
foreach(example ${examples})
  get_filename_component(name "${example}" NAME)
  string(REPLACE "." "\\." pattern "${name}")
  file(READ "${example}" text)
  if(NOT text MATCHES "build/qrn_asm ([^\n]*) examples/${pattern} ")
    continue()
  endif()
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
  foreach(round RANGE 1 ${REPEAT})
    train_run(${name} ${options} "examples/${name}" "${WORK}/${name}.out")
    if(NOT code EQUAL 0)
      break()
    endif()
  endforeach()
endforeach()
file(WRITE "${STAMP}" "")
