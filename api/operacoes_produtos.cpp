// Operações de produtos e estoque: esquema do formulário, lista, leitura, gravação, ativo/
// inativo, exclusão, histórico de movimentações, entrada e ajuste de estoque, abaixo do mínimo. Cada chamada abre
// a sua sessão na empresa ativa.
#include <set>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/produtos/estoque_service.hpp"
#include "core/services/produtos/produto_service.hpp"

namespace quelta::api {

namespace {

namespace ps = produto_service;
namespace es = estoque_service;
using database::Sessao;

// The product list, the writes, the stock changes and the below-minimum query share this key, so
// changing the string moves them all to another permission. The schema, the single-product read
// and the movement history are registered without an action.
const char* const CADASTRO_PRODUTOS = "cadastro:produtos";

// ArgumentoInvalidoError is in the set because the c.args readers throw it on a bad value, and
// listar_produtos also throws it itself for a bad page.
std::vector<TipoErro> erros_produto() {
  return {erro<ProdutoInvalidoError>(), erro<ArgumentoInvalidoError>()};
}
std::vector<TipoErro> erros_estoque() {
  return {erro<EstoqueInvalidoError>(), erro<ArgumentoInvalidoError>()};
}

}  // namespace

// Bodies read arguments by name through c.args, so a name declared in .parametros has to match the
// one used in the body. Product rules are delegated to ps and stock rules to es; the bodies only
// convert arguments and shape the reply.
void operacoes_produtos(Operacoes& t) {
  t.registrar({
      .nome = "esquema_produto",
      .erros = erros_produto(),
      .corpo = [](Chamada&) -> Json { return resposta_ok(ps::esquema_json()); },
  });
  t.registrar({
      .nome = "listar_produtos",
      // Além da lista inteira: `limite` e `deslocamento` pedem uma página, e `total` diz quantas
      // linhas a lista tem (a tela desenha uma página por vez).
      .parametros = {opcional("filtro", ""), opcional("incluir_inativos", true), opcional("limite", nullptr),
                     opcional("deslocamento", 0)},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      // Dezenas de milhares de resumos: o serviço já os escreve como texto JSON.
      .corpo_texto = [](Chamada& c) -> std::string {
        // An omitted or null limite becomes 0, which passes the check below and stands for no
        // page, that is, the whole list. A null deslocamento likewise starts at 0.
        const int64_t limite = c.args.inteiro_opcional("limite").value_or(0);
        const int64_t deslocamento = c.args.inteiro_opcional("deslocamento").value_or(0);
        // Refused before a session is opened. With limite, 0 and LIMITE_PAGINA itself pass, while
        // -1 and LIMITE_PAGINA + 1 throw; deslocamento has no upper bound here.
        if (limite < 0 || limite > ps::LIMITE_PAGINA || deslocamento < 0)
          throw ArgumentoInvalidoError("Página da lista de produtos inválida.");
        Sessao s = database::nova_sessao();
        int64_t total = 0;
        // The service fills total through the pointer, so this call has to finish before the reply
        // text is assembled.
        std::string lista = ps::listar_resumos_texto(s, c.args.texto("filtro"),
                                                     quelta::detail::verdade(c.args["incluir_inativos"]), limite,
                                                     deslocamento, &total);
        // lista is already JSON text and is joined without escaping or parsing, so it must be a
        // complete array. The ok field is written by hand because this path does not go through
        // resposta_ok: an empty list with total 0 gives {"ok":true,"produtos":[],"total":0}.
        return "{\"ok\":true,\"produtos\":" + lista + ",\"total\":" + std::to_string(total) + "}";
      },
  });
  t.registrar({
      .nome = "obter_produto",
      .parametros = {obrigatorio("produto_id")},
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return resposta_ok({{"produto", ps::completo_json(ps::obter(s, c.args.inteiro("produto_id")))}});
      },
  });
  t.registrar({
      .nome = "salvar_produto",
      .parametros = {obrigatorio("dados")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        // dados goes to the service as raw JSON, and the reply is built from the product salvar
        // returns, not from what the page sent.
        return resposta_ok({{"produto", ps::resumo_json(ps::salvar(s, c.args["dados"]))}});
      },
  });
  t.registrar({
      .nome = "definir_ativo",
      .parametros = {obrigatorio("produto_id"), obrigatorio("ativo")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        // The state is set to the value received, not toggled, so repeating the same call asks for
        // the same state.
        auto p = ps::definir_ativo(s, c.args.inteiro("produto_id"), quelta::detail::verdade(c.args["ativo"]));
        return resposta_ok({{"produto", ps::resumo_json(p)}});
      },
  });
  t.registrar({
      .nome = "excluir_produto",
      .parametros = {obrigatorio("produto_id")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_produto(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        ps::excluir(s, c.args.inteiro("produto_id"));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "listar_movimentacoes",
      .parametros = {opcional("produto_id", nullptr)},
      .erros = erros_estoque(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        Json lista = Json::array();
        // A null produto_id reaches the service as an empty optional, meaning no particular
        // product was asked for.
        for (const auto& m : es::listar_movimentacoes(s, c.args.inteiro_opcional("produto_id"), 200))
          lista.push_back(es::movimentacao_json(m));
        return resposta_ok({{"movimentacoes", std::move(lista)}});
      },
  });
  t.registrar({
      .nome = "produtos_abaixo_minimo",
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_estoque(),
      .corpo = [](Chamada&) -> Json {
        Sessao s = database::nova_sessao();
        // O resumo leva o nome da categoria: os ids do estoque escolhem as linhas da lista de
        // produtos ativos, que já vem por descrição com as categorias carregadas.
        std::set<int64_t> abaixo;
        // The set drops repeated ids and makes the lookup below cheap: 7, 3, 7 becomes {3, 7}.
        for (const auto& p : es::produtos_abaixo_minimo(s)) abaixo.insert(p.id());
        Json lista = Json::array();
        // Walking the product list rather than the set keeps the list's order. With {3, 7} in the
        // set and active products 7 and 5, only 7 is returned, since 3 is not among the active
        // ones.
        for (const auto& p : ps::listar(s, "", false))
          if (abaixo.count(p.produto.id())) lista.push_back(ps::resumo_json(p));
        return resposta_ok({{"produtos", std::move(lista)}});
      },
  });
  t.registrar({
      .nome = "registrar_entrada",
      .parametros = {obrigatorio("produto_id"), obrigatorio("quantidade"), opcional("motivo", "")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_estoque(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        // quantidade is handed over as raw JSON, unlike produto_id, so its reading as a number is
        // left to the stock service.
        es::registrar_entrada(s, c.args.inteiro("produto_id"), c.args["quantidade"], c.args.texto("motivo"));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "ajustar_estoque",
      .parametros = {obrigatorio("produto_id"), obrigatorio("novo_estoque"), opcional("motivo", "")},
      .acao = acao_fixa(CADASTRO_PRODUTOS),
      .erros = erros_estoque(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        // novo_estoque also goes unconverted, so a change in the accepted number format belongs in
        // the service and not here.
        es::ajustar(s, c.args.inteiro("produto_id"), c.args["novo_estoque"], c.args.texto("motivo"));
        return resposta_ok();
      },
  });
}

}  // namespace quelta::api
