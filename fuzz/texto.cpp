// Fuzz das funções de texto sobre bytes quaisquer (UTF-8 inválido de arquivos antigos, colagens).
// Nenhuma lança. Texto válido sai válido; cortar e comprimento concordam; aparar e dobrar são
// idempotentes; bytes inválidos nunca somem.
#include <string>

#include "core/comum/texto.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view s = quelta::fuzz::como_texto(dados, tamanho);
  const bool valido = texto::utf8_valido(s);

  const std::string aparado = texto::aparar(s);
  FUZZ_EXIGIR(s.find(aparado) != std::string_view::npos);
  FUZZ_EXIGIR(texto::aparar(aparado) == aparado);

  const std::string dobrado = texto::dobrar(s);
  const std::string maiusc = texto::maiusculas(s);
  const std::string minusc = texto::minusculas(s);
  const std::string sem = texto::sem_acentos(s);
  if (valido) {
    FUZZ_EXIGIR(texto::utf8_valido(aparado));
    FUZZ_EXIGIR(texto::utf8_valido(dobrado));
    FUZZ_EXIGIR(texto::utf8_valido(maiusc));
    FUZZ_EXIGIR(texto::utf8_valido(minusc));
    FUZZ_EXIGIR(texto::utf8_valido(sem));
    FUZZ_EXIGIR(texto::dobrar(dobrado) == dobrado);
    FUZZ_EXIGIR(texto::sem_acentos(sem) == sem);
  }

  const size_t n = texto::comprimento(s);
  FUZZ_EXIGIR(n <= s.size());
  FUZZ_EXIGIR(texto::cortar(s, n) == s);
  FUZZ_EXIGIR(texto::cortar(s, n + 1) == s);
  const size_t metade = n / 2;
  const std::string corte = texto::cortar(s, metade);
  FUZZ_EXIGIR(s.substr(0, corte.size()) == corte);
  FUZZ_EXIGIR(texto::comprimento(corte) == metade);
  if (valido) FUZZ_EXIGIR(texto::utf8_valido(corte));

  const std::string digitos = texto::apenas_digitos(s);
  size_t esperados = 0;
  for (char c : s) esperados += (c >= '0' && c <= '9');
  FUZZ_EXIGIR(digitos.size() == esperados);
  return 0;
}
