// Operações de backup: gerar agora (com o progresso avisado à página), o histórico, a escolha
// da pasta e a restauração (com o diálogo de abrir quando o caminho não vem).
#include <cstdio>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {

const char* const SO_NO_APLICATIVO = "Disponível apenas no aplicativo.";

// Cancelamento de um diálogo: a frase e a marca de pergunta cancelada.
Json cancelado(const char* frase) {
  Json r = resposta_erro(frase);
  r["cancelado"] = true;
  return r;
}

// O progresso vai à página como o evento "quelta:progresso-backup" {copiadas, total} (páginas
// do banco), no máximo um por ponto percentual.
sistema::AoProgredir aviso_de_progresso(janela::Janela* j) {
  if (j == nullptr) return nullptr;
  auto ultimo = std::make_shared<int>(-1);
  return [j, ultimo](int64_t copiadas, int64_t total) {
    const int pct = total > 0 ? static_cast<int>(copiadas * 100 / total) : 100;
    if (pct == *ultimo) return;
    *ultimo = pct;
    j->avaliar_script("document.dispatchEvent(new CustomEvent('quelta:progresso-backup',{detail:{copiadas:" +
                      std::to_string(copiadas) + ",total:" + std::to_string(total) + "}}));");
  };
}

}  // namespace

void operacoes_backup(Operacoes& t) {
  t.registrar({
      .nome = "executar_backup",
      .parametros = {opcional("diretorio", "")},
      .acao = acao_fixa("backup"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(sistema::executar_backup(s, c.args.texto("diretorio"),
                                                aviso_de_progresso(c.estado.janela.load())));
      },
  });
  t.registrar({
      .nome = "listar_backups",
      .acao = acao_fixa("backup"),
      .erros = {erro<SistemaInvalidoError>()},
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"backups", sistema::listar_backups(s)}});
      },
  });
  t.registrar({
      .nome = "escolher_diretorio",
      .livre = true,
      .corpo = [](Chamada& c) -> Json {
        janela::Janela* j = c.estado.janela.load();
        if (j == nullptr) return resposta_erro(SO_NO_APLICATIVO);
        auto pasta = j->escolher_pasta("Escolher pasta");
        if (!pasta || pasta->empty()) return cancelado("Nenhuma pasta selecionada.");
        return resposta_ok({{"caminho", *pasta}});
      },
  });
  t.registrar({
      .nome = "restaurar_backup",
      .parametros = {opcional("caminho", "")},
      .acao = acao_fixa("restaurar"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        std::string caminho = c.args.texto("caminho");
        if (caminho.empty()) {
          janela::Janela* j = c.estado.janela.load();
          if (j == nullptr) return resposta_erro(SO_NO_APLICATIVO);
          auto escolhido = j->escolher_arquivo("Restaurar backup", {{"Backup do Quelta (*.db)", {"*.db"}}});
          if (!escolhido || escolhido->empty()) return cancelado("Nenhum arquivo selecionado.");
          caminho = *escolhido;
        }
        std::filesystem::path alvo;
        {
          database::Sessao s = database::nova_sessao();
          alvo = sistema::banco_em_uso(s);
        }
        return mesclar(sistema::restaurar_backup(caminho, alvo));
      },
  });
}

}  // namespace quelta::api
