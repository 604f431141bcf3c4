// Operações dos grupos de configuração: o esquema (livre, serve à tela antes do login), a leitura
// e a gravação, guardadas por "configuracao:" + chave. Nenhuma resposta leva uma senha.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "core/services/sistema/tarefa_service.hpp"

namespace quelta::api {

void operacoes_configuracao(Operacoes& t) {
  t.registrar({
      .nome = "esquema_configuracao",
      .parametros = {obrigatorio("chave")},
      .livre = true,
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        return resposta_ok(sistema::esquema_configuracao(c.args.texto("chave")));
      },
  });
  t.registrar({
      .nome = "ler_configuracao",
      .parametros = {obrigatorio("chave")},
      .acao = acao_com_argumento("configuracao:", "chave"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"dados", sistema::ler_configuracao(s, c.args.texto("chave"))}});
      },
  });
  t.registrar({
      .nome = "salvar_configuracao",
      .parametros = {obrigatorio("chave"), obrigatorio("dados")},
      .acao = acao_com_argumento("configuracao:", "chave"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        const std::string chave = c.args.texto("chave");
        // A linha gravada não volta: ela guarda senhas.
        const database::Registro linha = sistema::salvar_configuracao(s, chave, c.args["dados"]);
        Json resposta = resposta_ok();
        if (std::string aviso = sistema::aviso_configuracao(chave, linha); !aviso.empty())
          resposta["aviso"] = aviso;
        if (chave != "agendamento_backup") return resposta;
        // O agendamento gravado vira tarefas do agendador do sistema; a recusa dele não desfaz a
        // gravação, vai como aviso.
        try {
          tarefa_service::sincronizar(registro_json(linha), sistema::banco_em_uso(s));
        } catch (const tarefa_service::TarefaAgendadaError& e) {
          return resposta_ok({{"aviso", std::string("Configuração salva, mas: ") + e.what()}});
        }
        return resposta;
      },
  });
}

}  // namespace quelta::api
