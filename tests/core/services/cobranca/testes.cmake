# As duas estações que emitem da mesma conta ao mesmo tempo são dois quelta-console.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()

# O leitor de retorno CNAB lê arquivo que vem do banco: a cada rodada dos testes ele passa por um
# fuzz curto (20 s) sobre o corpus de fuzz/corpus/retorno_cnab (retornos de cada banco montados
# pelo juiz a partir das nossas remessas). Compila só o alvo, o leitor e o que ele usa de
# core/comum com clang, libFuzzer, ASan e UBSan, para caber no tempo da CI.
find_program(CLANGXX_FUZZ clang++)
if(CLANGXX_FUZZ)
  set(_fuzz_cnab_fontes fuzz/retorno_cnab.cpp core/services/cobranca/cnab_retorno.cpp
      core/comum/texto.cpp core/comum/decimal.cpp core/comum/data_hora.cpp)
  set(_fuzz_cnab_deps fuzz/apoio.hpp core/services/cobranca/cnab_retorno.hpp core/comum/texto.hpp
      core/comum/decimal.hpp core/comum/data_hora.hpp core/comum/erros.hpp)
  list(TRANSFORM _fuzz_cnab_fontes PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM _fuzz_cnab_deps PREPEND ${CMAKE_SOURCE_DIR}/)
  set(_fuzz_cnab_dir ${CMAKE_BINARY_DIR}/fuzz_curto)
  add_custom_command(
    OUTPUT ${_fuzz_cnab_dir}/fuzz_retorno_cnab
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_fuzz_cnab_dir}
    COMMAND ${CLANGXX_FUZZ} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} ${_fuzz_cnab_fontes} -lutf8proc
            -o ${_fuzz_cnab_dir}/fuzz_retorno_cnab
    DEPENDS ${_fuzz_cnab_fontes} ${_fuzz_cnab_deps}
    COMMENT "fuzz_retorno_cnab (clang, libFuzzer)")
  add_custom_target(fuzz_retorno_cnab_curto ALL DEPENDS ${_fuzz_cnab_dir}/fuzz_retorno_cnab)
  add_test(NAME fuzz_retorno_cnab
    COMMAND sh -c "rm -rf novo && mkdir novo && exec ./fuzz_retorno_cnab -max_total_time=20 -rss_limit_mb=2048 -print_final_stats=0 novo '${CMAKE_SOURCE_DIR}/fuzz/corpus/retorno_cnab'"
    WORKING_DIRECTORY ${_fuzz_cnab_dir})
  set_tests_properties(fuzz_retorno_cnab PROPERTIES TIMEOUT 300)
endif()
