// Programas filhos: roda um comando direto (sem shell), com prazo, e devolve o código de saída e
// o que ele escreveu. Serve ao agendador de tarefas (schtasks, crontab).
//
//   auto r = quelta::plataforma::executar_comando({"crontab", "-l"});
//   if (r.codigo != 0) { /* r.erro diz por quê */ }
//
// Sem estado; pode ser chamado de qualquer thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quelta::plataforma {

struct ResultadoComando {
  int codigo = -1;       // código de saída; -1 quando o programa não rodou ou não terminou
  std::string saida;     // saída padrão
  std::string erro;      // saída de erro (ou o motivo de não ter rodado)
};

// Quem roda um comando: recebe o programa e os argumentos. Os testes trocam por um gravador.
using ExecutorComando = std::function<ResultadoComando(const std::vector<std::string>& argumentos)>;

inline constexpr std::chrono::seconds PRAZO_COMANDO{15};

// Roda argumentos[0] (procurado no PATH) com os argumentos seguintes, cada um como um argumento
// só: nada passa por uma shell. Passado o prazo, o programa é morto e o código fica -1.
ResultadoComando executar_comando(const std::vector<std::string>& argumentos,
                                  std::chrono::milliseconds prazo = PRAZO_COMANDO);
// executar_comando com o prazo padrão, como executor.
ExecutorComando executor_padrao();

// A pasta do executável em execução (onde ficam os programas irmãos, como o do backup agendado);
// sem como saber, a pasta atual.
std::filesystem::path pasta_do_executavel();

}  // namespace quelta::plataforma
