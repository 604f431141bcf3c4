// O agendador de tarefas do sistema operacional atrás de uma interface só: tarefas semanais com
// nome, dias, horário e o comando a rodar. No Windows é o Agendador de Tarefas (schtasks); aqui
// é o crontab do usuário. Quem cria e remove as tarefas do backup é o tarefa_service.
//
//   auto ag = quelta::plataforma::agendador_do_sistema();
//   ag->remover({"QueltaBackup_1", "QueltaBackup_2"});
//   auto r = ag->criar({.nome = "QueltaBackup_1", .dias = {1, 3}, .hora = 8, .minuto = 0,
//                       .comando = {"/opt/quelta/quelta-backup-agendado", "/dados/x.db"}});
//
// Um Agendador é usado por uma thread de cada vez.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plataforma/processo.hpp"

namespace quelta::plataforma {

struct TarefaSemanal {
  std::string nome;
  std::vector<int> dias;              // 0 = domingo ... 6 = sábado
  int hora = 0;                       // 0 a 23
  int minuto = 0;                     // 0 a 59
  std::vector<std::string> comando;   // programa e argumentos, cada um como está
};

class Agendador {
 public:
  virtual ~Agendador() = default;
  // Remove as tarefas com esses nomes; as que não existem são ignoradas.
  virtual void remover(const std::vector<std::string>& nomes) = 0;
  // Cria (ou substitui) a tarefa. A resposta é a do comando do agendador: código diferente de
  // zero é recusa, com o motivo na saída de erro ou na padrão.
  virtual ResultadoComando criar(const TarefaSemanal& tarefa) = 0;
};

// O agendador desta plataforma, rodando os comandos pelo executor dado.
std::unique_ptr<Agendador> agendador_do_sistema(ExecutorComando executor = executor_padrao());

}  // namespace quelta::plataforma
