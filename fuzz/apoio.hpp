// Peças comuns dos alvos de fuzz: a verificação que não some com NDEBUG e a leitura da entrada
// em pedaços (o primeiro byte escolhe um caminho, o resto é o texto de fora).
//
//   FUZZ_EXIGIR(de_texto(d.texto()) == d);   // falha vira abort: o libFuzzer guarda a entrada
//
// Só para os programas de fuzz/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Invariante quebrado: mostra onde e aborta, para o libFuzzer gravar a entrada que o quebrou.
#define FUZZ_EXIGIR(condicao)                                                          \
  do {                                                                                 \
    if (!(condicao)) {                                                                 \
      std::fprintf(stderr, "invariante quebrado em %s:%d: %s\n", __FILE__, __LINE__, #condicao); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace quelta::fuzz {

inline std::string_view como_texto(const uint8_t* dados, size_t tamanho) {
  return {reinterpret_cast<const char*>(dados), tamanho};
}

}  // namespace quelta::fuzz
