// O pedaço de executar_comando que depende do sistema (processo_posix.cpp, processo_windows.cpp):
// roda o comando já conferido e diz se o prazo estourou (o programa é morto e o código fica -1).
#pragma once

#include "plataforma/processo.hpp"

namespace quelta::plataforma::detail {

ResultadoComando rodar_nativo(const std::vector<std::string>& argumentos, std::chrono::milliseconds prazo,
                              bool& estourou);

}  // namespace quelta::plataforma::detail
