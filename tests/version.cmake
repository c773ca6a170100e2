# The programs tell the project's version.
add_test(NAME panelhost_version COMMAND panelhost --version)
add_test(NAME velko_art_version COMMAND velko_art --version)
set_tests_properties(panelhost_version PROPERTIES PASS_REGULAR_EXPRESSION "^panelhost ${PROJECT_VERSION}\n$")
set_tests_properties(velko_art_version PROPERTIES PASS_REGULAR_EXPRESSION "^velko_art ${PROJECT_VERSION}\n$")
