// Impressão na impressora térmica do caixa: cupom de uma venda, comprovante de um pedido, página
// de teste e a lista de portas. Imprimir responde o que aconteceu (ok false com o erro quando a
// impressora falha); só um erro de argumento ou de banco faz a chamada falhar.
//
// Chaves de ação: reimprimir o cupom de uma venda pede a permissão das vendas da retaguarda
// (relatorio:vendas, RelVendas); o comprovante de pedido, a do documento (Pedidos); a página de
// teste e as portas, a da configuração da impressora (ConfiguracoesSistema).
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/impressao/impressao_service.hpp"

namespace quelta::api {

namespace {

std::optional<int64_t> vias(const Chamada& c) { return c.args.inteiro_opcional("copias"); }

}  // namespace

void operacoes_impressao(Operacoes& t) {
  t.registrar({
      .nome = "imprimir_venda",
      .parametros = {obrigatorio("venda_id"), opcional("copias", nullptr)},
      .acao = acao_fixa("relatorio:vendas"),
      .erros = {erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(impressao_service::imprimir_venda(s, c.args.inteiro("venda_id"), vias(c)));
      },
  });
  t.registrar({
      .nome = "imprimir_pedido",
      .parametros = {obrigatorio("pedido_id"), opcional("copias", nullptr)},
      .acao = acao_fixa("documento:pedidos"),
      .erros = {erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(impressao_service::imprimir_pedido(s, c.args.inteiro("pedido_id"), vias(c)));
      },
  });
  t.registrar({
      .nome = "imprimir_teste",
      .acao = acao_fixa("configuracao:impressora"),
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        return mesclar(impressao_service::imprimir_teste(s));
      },
  });
  t.registrar({
      .nome = "portas_disponiveis",
      .acao = acao_fixa("configuracao:impressora"),
      .corpo = [](Chamada&) -> Json {
        Json portas = Json::array();
        for (const std::string& p : impressao_service::portas_disponiveis()) portas.push_back(p);
        return resposta_ok({{"portas", std::move(portas)}});
      },
  });
}

}  // namespace quelta::api
