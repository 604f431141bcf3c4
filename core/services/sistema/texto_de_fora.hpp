// Valores de texto vindos de serviços de fora (consulta de CNPJ, Portal): convertidos a texto,
// sem caracteres de controle, cortados ao tamanho da coluna que vão ocupar.
#pragma once

#include <string>
#include <string_view>

#include "core/comum/valor.hpp"

namespace quelta::sistema {

// Texto do valor JSON: texto como está, número como o seu texto, null e o resto vazio; depois
// sem controles (C0, DEL, C1) e aparado.
// `manter_quebras` guarda as quebras de linha e tabulações de um texto longo.
std::string texto_de_fora(const Json& v, bool manter_quebras = false);
// O mesmo, cortado ao tamanho declarado da coluna no catálogo.
std::string texto_de_fora(const Json& v, std::string_view tabela, std::string_view coluna,
                          bool manter_quebras = false);

}  // namespace quelta::sistema
