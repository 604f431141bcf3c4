// Leitura de CSV no dialeto de planilha: separador escolhido por quem chama, aspas duplas com
// aspas dobradas por dentro, quebras de linha dentro de aspas, linhas vazias puladas.
//
//   auto linhas = csv::ler("ncm;descricao\n0101;Cavalos\n", ';');  // {{"ncm","descricao"}, ...}
//
// Função pura, sem estado; pode ser chamada de qualquer thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelta::csv {

std::vector<std::vector<std::string>> ler(std::string_view texto, char separador);

// Bytes de um arquivo de fora como UTF-8: UTF-8 (a marca de ordem de bytes inicial é ignorada)
// e, quando não é UTF-8 válido, Latin-1.
std::string decodificar(std::string_view bytes);

}  // namespace quelta::csv
