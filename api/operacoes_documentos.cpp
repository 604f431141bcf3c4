// Operações do motor de documentos (esquema, lista, leitura, gravação, ações, exclusão e o
// cálculo dos totais enquanto o usuário digita), a busca de produto da grade de itens e a lista
// das vendas do ponto de venda. Cada chamada abre a sua sessão na empresa ativa; toda operação
// sobre um tipo é guardada por "documento:{chave}".
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/documentos/documento_service.hpp"
#include "core/services/documentos/venda_service.hpp"
#include "core/services/produtos/produto_service.hpp"

namespace quelta::api {

namespace {

namespace ds = documento_service;
using database::Sessao;

// Returns the description of the document type by reference, without copying it. The bodies that
// need both resolve it before opening the session, so a key that obter_documento rejects fails
// before any session is opened.
const ds::Documento& documento_pedido(const Chamada& c) { return ds::obter_documento(c.args.texto("chave")); }

std::vector<TipoErro> erros_documento() {
  return {erro<DocumentoInvalidoError>(), erro<ArgumentoInvalidoError>()};
}

// The permission depends on the call itself: the text of its "chave" argument is appended to the
// prefix, so a call with chave "boletos" is checked against "documento:boletos". An operation
// using this rule must therefore have a "chave" parameter.
RegraAcao acao_documento() { return acao_com_argumento("documento:", "chave"); }

// Limits the description search only. A product found by code is added on top of it, so up to 21
// rows can reach the grid.
constexpr int64_t LIMITE_BUSCA_PRODUTO = 20;

// Both searches build their rows here, so the grid receives one shape whichever way the product
// was found. codigo and preco go out through valor_json as column values, the other columns as
// text.
Json produto_da_grade(const database::Registro& p) {
  return Json{{"id", p.id()},
              {"codigo", valor_json(p.valor("codigo"))},
              {"codigo_barras", p.texto("codigo_barras")},
              {"descricao", p.texto("descricao")},
              {"unidade", p.texto("unidade")},
              {"preco", valor_json(p.valor("preco"))}};
}

}  // namespace

// Operations on a type follow one path: resolve the type from "chave", open a session if data is
// needed, call the document service, and convert the result with the type's own description. A new
// document type therefore needs no new operation here.
void operacoes_documentos(Operacoes& t) {
  t.registrar({
      .nome = "esquema_documento",
      .parametros = {obrigatorio("chave")},
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json { return resposta_ok(ds::esquema_json(documento_pedido(c))); },
  });
  t.registrar({
      .nome = "listar_documentos",
      .parametros = {obrigatorio("chave"), opcional("filtro", ""), opcional("incluir_inativos", true)},
      .acao = acao_documento(),
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const ds::Documento& d = documento_pedido(c);
        Sessao s = database::nova_sessao();
        // The flag is read with verdade, so it need not arrive as a strict boolean; when omitted
        // it defaults to true and the inactive records are listed too.
        return resposta_ok({{"registros", ds::listar_json(s, d, c.args.texto("filtro"),
                                                         quelta::detail::verdade(c.args["incluir_inativos"]))}});
      },
  });
  t.registrar({
      .nome = "obter_documento",
      .parametros = {obrigatorio("chave"), obrigatorio("documento_id")},
      .acao = acao_documento(),
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const ds::Documento& d = documento_pedido(c);
        Sessao s = database::nova_sessao();
        return resposta_ok({{"registro", ds::documento_json(d, ds::obter(s, d, c.args.inteiro("documento_id")))}});
      },
  });
  t.registrar({
      .nome = "salvar_documento",
      .parametros = {obrigatorio("chave"), obrigatorio("dados")},
      .acao = acao_documento(),
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const ds::Documento& d = documento_pedido(c);
        Sessao s = database::nova_sessao();
        // The answer is built from the document that salvar returns, not from the dados received,
        // so the page sees the record as the service left it.
        return resposta_ok({{"registro", ds::documento_json(d, ds::salvar(s, d, c.args["dados"]))}});
      },
  });
  // Os totais que a gravação daria, sem gravar: a tela mostra o que o servidor calcula enquanto o
  // usuário edita a grade.
  t.registrar({
      .nome = "calcular_documento",
      .parametros = {obrigatorio("chave"), obrigatorio("dados")},
      .acao = acao_documento(),
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const ds::Documento& d = documento_pedido(c);
        // No session is opened, so calcular has only the type and dados to work with: whatever the
        // totals depend on must already be in what the page sends.
        return resposta_ok({{"registro", ds::documento_json(d, ds::calcular(d, c.args["dados"]))}});
      },
  });
  t.registrar({
      .nome = "executar_acao_documento",
      .parametros = {obrigatorio("chave"), obrigatorio("documento_id"), obrigatorio("acao")},
      .acao = acao_documento(),
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const ds::Documento& d = documento_pedido(c);
        Sessao s = database::nova_sessao();
        // "acao" here is the name of the step to run on the document and plays no part in the
        // permission, which is derived from "chave" alone.
        ds::ResultadoAcao r = ds::executar_acao(s, d, c.args.inteiro("documento_id"), c.args.texto("acao"));
        Json resposta{{"registro", ds::documento_json(d, r.documento)}};
        // The key is present only when the action produced a detail, so the page has to test for
        // it instead of expecting null.
        if (r.detalhe) resposta["detalhe"] = *r.detalhe;
        return resposta_ok(std::move(resposta));
      },
  });
  t.registrar({
      .nome = "excluir_documento",
      .parametros = {obrigatorio("chave"), obrigatorio("documento_id")},
      .acao = acao_documento(),
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const ds::Documento& d = documento_pedido(c);
        Sessao s = database::nova_sessao();
        // An ok answer means only that excluir returned without throwing; no data of the document
        // goes back.
        ds::excluir(s, d, c.args.inteiro("documento_id"));
        return resposta_ok();
      },
  });
  // A busca da grade de itens: o código lido ou digitado primeiro (código de barras, embalagem,
  // código interno), depois os produtos ativos cuja descrição contém o termo.
  t.registrar({
      .nome = "buscar_produtos_documento",
      .parametros = {obrigatorio("termo")},
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        const std::string termo = c.args.texto("termo");
        Sessao s = database::nova_sessao();
        Json lista = Json::array();
        // Stays empty when no code matches. An empty optional differs from every id, so the filter
        // below then lets all the description matches through.
        std::optional<int64_t> achado;
        if (auto p = produto_service::buscar_produto(s, termo)) {
          achado = p->id();
          lista.push_back(produto_da_grade(*p));
        }
        // Skips the product already placed first, which may match by description as well: with a
        // code hit on id 7 and description matches 3, 7 and 9, the list is 7, 3, 9.
        for (const auto& p : produto_service::buscar_por_descricao(s, termo, LIMITE_BUSCA_PRODUTO))
          if (p.id() != achado) lista.push_back(produto_da_grade(p));
        return resposta_ok({{"produtos", std::move(lista)}});
      },
  });
  t.registrar({
      .nome = "listar_vendas",
      .parametros = {opcional("limite", venda_service::LIMITE_PADRAO)},
      .erros = erros_documento(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        Json vendas = Json::array();
        // The default limit applies when the argument is omitted; an explicit null instead yields
        // an empty optional, and listar_vendas receives 0.
        for (const auto& v : venda_service::listar_vendas(s, c.args.inteiro_opcional("limite").value_or(0)))
          vendas.push_back(venda_service::venda_json(v));
        return resposta_ok({{"vendas", std::move(vendas)}});
      },
  });
}

}  // namespace quelta::api
