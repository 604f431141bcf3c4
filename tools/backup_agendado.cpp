// quelta-backup-agendado: o programa que o agendador do sistema (Agendador de Tarefas do
// Windows, crontab aqui) roda nos dias e horários do agendamento de backup.
//
//   quelta-backup-agendado /caminho/QueltaPDV/empresas/12345678000195.db
//
// Sem argumento vale o banco que o programa abriria na partida. Faz o backup para a pasta de
// destino do agendamento com a retenção dele, registra no histórico e em ultima_execucao, e
// termina com 0 quando o backup foi gerado (ou o agendamento está desligado) e 1 quando falhou.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/backup_service.hpp"

namespace fs = std::filesystem;
using namespace quelta;

int main(int argc, char** argv) {
  try {
    if (argc > 2) {
      std::fprintf(stderr, "uso: %s [banco.db]\n", argv[0]);
      return 2;
    }
    if (argc == 2) {
      std::error_code e;
      // Nunca cria um banco novo: um caminho que sumiu é erro, não uma empresa vazia.
      if (!fs::is_regular_file(argv[1], e)) {
        std::fprintf(stderr, "Banco de dados não encontrado: %s\n", argv[1]);
        return 1;
      }
      database::inicializar(fs::path(argv[1]));
    } else {
      database::inicializar_instalacao();
    }
    database::Sessao s = database::nova_sessao();
    auto agendamento = s.consulta("agendamentos_backup").ordenar("id").primeiro();
    if (!agendamento || !agendamento->booleano("ativo")) {
      std::printf("Agendamento de backup desligado: nada a fazer.\n");
      database::encerrar();
      return 0;
    }
    const std::string destino = agendamento->texto("diretorio_destino");
    int codigo = 0;
    try {
      Json r = sistema::executar_backup(s, destino);
      std::printf("%s\n", r["mensagem"].get<std::string>().c_str());
    } catch (const SistemaInvalidoError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      codigo = 1;
    }
    agendamento->definir("ultima_execucao", agora_utc());
    s.commit();
    database::encerrar();
    return codigo;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Falha no backup agendado: %s\n", e.what());
    return 1;
  }
}
