/*
 * Reduces a JSON value to plain text in one pass over its bytes, dropping control characters and
 * trimming the result. The column version runs that same pass first and only then looks up the
 * column's size in the catalogue, so the cut is applied to text that is already cleaned.
 */
#include "core/services/sistema/texto_de_fora.hpp"

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/models/catalogo.hpp"

namespace quelta::sistema {

std::string texto_de_fora(const Json& v, bool manter_quebras) {
  std::string bruto;
  if (v.is_string()) bruto = v.get<std::string>();
  else if (v.is_number()) bruto = v.dump();
  std::string r;
  r.reserve(bruto.size());
  for (size_t i = 0; i < bruto.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bruto[i]);
    if (manter_quebras && (c == '\n' || c == '\t')) {
      r += static_cast<char>(c);
      continue;
    }
    // Quebras e tabulações num campo de uma linha viram espaço: "PADARIA\tBOA" não cola as palavras.
    if (c == '\n' || c == '\t' || c == '\r') {
      // A space is added only when the result is not empty and does not already end in one, so
      // "A\r\nB" gives "A B" with a single space.
      if (!r.empty() && r.back() != ' ') r += ' ';
      continue;
    }
    if (c < 0x20 || c == 0x7F) continue;
    // C1 (U+0080..U+009F) em UTF-8: C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < bruto.size() && static_cast<unsigned char>(bruto[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(bruto[i + 1]) >= 0x80) {
      ++i;
      continue;
    }
    r += static_cast<char>(c);
  }
  return texto::aparar(r);
}

std::string texto_de_fora(const Json& v, std::string_view tabela, std::string_view coluna,
                          bool manter_quebras) {
  std::string t = texto_de_fora(v, manter_quebras);
  // A column that is not found, or whose size is 0, leaves the text uncut. The second trim removes
  // a space the cut may have left at the end.
  for (const modelos::Coluna& c : modelos::tabela(tabela).colunas)
    if (c.nome == coluna && c.tamanho > 0) return texto::aparar(texto::cortar(t, static_cast<size_t>(c.tamanho)));
  return t;
}

}  // namespace quelta::sistema
