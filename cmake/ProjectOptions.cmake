# One interface target that carries the language level, warnings and Qt strictness
# defines; every target of the project links it privately.
add_library(velkorin_options INTERFACE)
target_compile_features(velkorin_options INTERFACE cxx_std_20)
target_compile_options(velkorin_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers>)
target_compile_definitions(velkorin_options INTERFACE
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_NO_KEYWORDS)
