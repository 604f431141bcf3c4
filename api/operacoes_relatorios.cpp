// Operações dos relatórios e do painel da tela inicial: a lista dos relatórios, a geração de um
// deles no período (guardada por "relatorio:{chave}"), as séries dos gráficos ("dashboard") e os
// contadores do dia. Cada chamada abre a sua sessão na empresa ativa e não grava nada.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/relatorios/dashboard_service.hpp"
#include "core/services/relatorios/relatorio_service.hpp"

namespace quelta::api {

namespace {

namespace rs = relatorio_service;

// "relatorio:" + a chave como o catálogo a escreve; chave desconhecida é recusada pela guarda com
// a mensagem do serviço ("Relatório desconhecido: ...").
RegraAcao acao_relatorio() {
  return acao_com_argumento("relatorio:", "chave",
                            chaves_de_catalogo([](std::string_view k) { return rs::obter(k).chave; },
                                               [] {
                                                 std::vector<std::string> r;
                                                 for (const rs::Entrada& e : rs::relatorios()) r.push_back(e.chave);
                                                 return r;
                                               }));
}

}  // namespace

void operacoes_relatorios(Operacoes& t) {
  t.registrar({
      .nome = "listar_relatorios",
      .corpo = [](Chamada&) -> Json {
        Json lista = Json::array();
        for (const rs::Entrada& e : rs::relatorios()) lista.push_back({{"chave", e.chave}, {"rotulo", e.rotulo}});
        return resposta_ok({{"relatorios", std::move(lista)}});
      },
  });
  t.registrar({
      .nome = "gerar_relatorio",
      .parametros = {obrigatorio("chave"), opcional("inicio", ""), opcional("fim", "")},
      .acao = acao_relatorio(),
      .erros = {erro<RelatorioInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(rs::gerar(s, c.args.texto("chave"), c.args.texto("inicio"), c.args.texto("fim")));
      },
  });
  t.registrar({
      .nome = "graficos",
      .acao = acao_fixa("dashboard"),
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(dashboard_service::series(s));
      },
  });
  t.registrar({
      .nome = "resumo",
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(dashboard_service::resumo(s));
      },
  });
}

}  // namespace quelta::api
