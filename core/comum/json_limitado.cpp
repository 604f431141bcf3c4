// A medida da profundidade é uma varredura linear: só colchetes e chaves fora de textos contam, e
// dentro de um texto a barra invertida pula o caractere seguinte (assim \" não fecha o texto).
// Um texto malformado pode ser medido errado, mas então o próprio leitor o recusa depois.
#include "core/comum/json_limitado.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quelta {

size_t profundidade_json(std::string_view texto, size_t limite) {
  size_t atual = 0, maxima = 0;
  bool em_texto = false;
  for (size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (em_texto) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        em_texto = false;
      continue;
    }
    if (c == '"') {
      em_texto = true;
    } else if (c == '[' || c == '{') {
      if (++atual > maxima) maxima = atual;
      if (maxima > limite) return maxima;
    } else if ((c == ']' || c == '}') && atual > 0) {
      --atual;
    }
  }
  return maxima;
}

Json ler_json_limitado(std::string_view texto, size_t limite) {
  if (profundidade_json(texto, limite) > limite)
    throw JsonRecusadoError("O pedido tem listas ou mapas aninhados além de " +
                            std::to_string(limite) + " níveis e foi recusado.");
  Json r = Json::parse(texto, nullptr, false);
  if (r.is_discarded()) throw JsonRecusadoError("O pedido não é JSON válido.");
  return r;
}

}  // namespace quelta
