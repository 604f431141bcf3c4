// O agendador no Linux: as tarefas são linhas do crontab do usuário, cada uma terminada pelo
// comentário com o nome dela (" # QueltaBackup_1"), que é como são achadas para remover. As
// outras linhas do crontab ficam como estavam.
//
//   AgendadorCrontab ag(executor_padrao());          // roda "crontab -l" e "crontab <arquivo>"
//   std::string l = linha_crontab(tarefa);           // "0 8 * * 1,3 '/opt/q/backup' '/d/x.db' # QueltaBackup_1"
#pragma once

#include <string>
#include <vector>

#include "plataforma/agendador.hpp"

namespace quelta::plataforma {

// A linha da tarefa: minuto hora * * dias, o comando com cada parte entre aspas simples (e "%",
// que o cron transformaria em quebra de linha, escapado) e o comentário com o nome. Nome fora de
// letras, dígitos e "_", ou parte do comando com quebra de linha: ValorInvalidoError.
std::string linha_crontab(const TarefaSemanal& tarefa);

class AgendadorCrontab : public Agendador {
 public:
  // `crontab`: o programa (e argumentos iniciais) que lê e instala o crontab do usuário.
  explicit AgendadorCrontab(ExecutorComando executor,
                            std::vector<std::string> crontab = {"crontab"})
      : executor_(std::move(executor)), crontab_(std::move(crontab)) {}
  void remover(const std::vector<std::string>& nomes) override;
  ResultadoComando criar(const TarefaSemanal& tarefa) override;

 private:
  // As linhas do crontab atual; sem crontab, nenhuma. Falha de leitura vem em `falha`.
  std::vector<std::string> ler(ResultadoComando& falha);
  ResultadoComando instalar(const std::vector<std::string>& linhas);

  ExecutorComando executor_;
  std::vector<std::string> crontab_;
};

}  // namespace quelta::plataforma
