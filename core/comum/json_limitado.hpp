// Leitura de JSON vindo de fora (a página, o console) com a profundidade limitada antes de
// qualquer árvore ser montada: um texto com 100 mil colchetes abertos derrubaria o processo na
// primeira cópia ou destruição recursiva da árvore.
//
//   Json pedido = ler_json_limitado(linha);   // ou JsonRecusadoError com a mensagem
//
// Sem estado; qualquer thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"

namespace quelta {

// Mais fundo que isso nenhuma tela monta (um formulário com grade filha tem quatro níveis).
inline constexpr size_t PROFUNDIDADE_MAXIMA_JSON = 256;

// Texto que não é JSON válido ou que aninha listas e mapas além do limite.
class JsonRecusadoError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// A profundidade de aninhamento de listas e mapas do texto (colchetes e chaves dentro de textos
// não contam), medida sem montar nada; para de contar ao passar de `limite`.
size_t profundidade_json(std::string_view texto, size_t limite = PROFUNDIDADE_MAXIMA_JSON);
// Lê o texto recusando, antes de montar a árvore, aninhamento além do limite.
Json ler_json_limitado(std::string_view texto, size_t limite = PROFUNDIDADE_MAXIMA_JSON);

}  // namespace quelta
