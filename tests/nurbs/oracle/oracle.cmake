# The 3dm oracle of the NURBS tests: node with the toolkit's npm package,
# installed into the build tree on first run; skipped (77) without them.
if(TARGET test_nurbs)
  add_test(NAME nurbs_3dm_oracle
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_oracle.sh $<TARGET_FILE:test_nurbs>
            ${CMAKE_CURRENT_BINARY_DIR}/nurbs/oracle)
  set_tests_properties(nurbs_3dm_oracle PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
