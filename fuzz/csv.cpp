// Fuzz da leitura de CSV de fora (tabela IBPT): bytes quaisquer viram UTF-8 válido, a leitura
// não lança e o que ela devolve, escrito de novo com todos os campos entre aspas, é lido igual.
// O primeiro byte escolhe o separador.
#include <string>
#include <vector>

#include "core/comum/csv.hpp"
#include "core/comum/texto.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  if (tamanho == 0) return 0;
  const char sep = (dados[0] & 1) ? ';' : ',';
  const std::string texto_utf8 = csv::decodificar(quelta::fuzz::como_texto(dados + 1, tamanho - 1));
  FUZZ_EXIGIR(texto::utf8_valido(texto_utf8));
  const auto linhas = csv::ler(texto_utf8, sep);
  std::string escrito;
  for (const auto& l : linhas) {
    FUZZ_EXIGIR(!l.empty());
    for (size_t i = 0; i < l.size(); ++i) {
      if (i) escrito += sep;
      escrito += '"';
      for (char c : l[i]) escrito += c == '"' ? std::string("\"\"") : std::string(1, c);
      escrito += '"';
    }
    escrito += "\r\n";
  }
  FUZZ_EXIGIR(csv::ler(escrito, sep) == linhas);
  return 0;
}
