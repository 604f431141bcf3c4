// Peças internas da exportação, partilhadas pelos escritores CSV, XLSX e PDF. Não é interface
// de outros módulos.
#pragma once

#include <cstddef>
#include <string_view>

namespace quelta::exportacao::detail {

// Tamanho em bytes da sequência UTF-8 válida no início de s (1 a 4), 0 quando inválida.
size_t comprimento_utf8(std::string_view s);
// Número de caracteres (pontos de código; cada byte inválido conta um).
size_t comprimento_utf8_total(std::string_view s);
// Verdadeiro para texto vazio ou só de brancos.
bool apenas_brancos(std::string_view s);
// "moeda", "decimal", "inteiro" e "percentual".
bool tipo_numerico(std::string_view tipo);

}  // namespace quelta::exportacao::detail
