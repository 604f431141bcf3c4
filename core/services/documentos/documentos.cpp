// Montagem de DOCUMENTOS a partir das listas das áreas, e a verificação de partida que prova que
// cada descrição aponta para colunas, opções, status e ganchos que existem.
#include <set>

#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/documentos_areas.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace quelta::documento_service {

namespace {

using modelos::Coluna;
using modelos::Tabela;
using modelos::TipoColuna;

// A lista das áreas; chamadas explícitas (bibliotecas estáticas descartam registros por
// inicialização estática que ninguém referencia).
std::vector<Documento> documentos_declarados() {
  // The catalogue keeps the order of the areas below and, within each area, the order its function
  // returns.
  std::vector<Documento> todos;
  // The braced list deduces one element type for the loop, so each area function needs the same
  // signature: no arguments, returning std::vector<Documento>.
  for (auto&& area : {documentos_comerciais, documentos_financeiro, documentos_fiscais, documentos_cobranca, documentos_cnab}) {
    // The vector returned by area() is a temporary that lives until the loop ends, so its entries
    // can be moved out instead of copying their field lists and hooks.
    for (Documento& d : area()) todos.push_back(std::move(d));
  }
  return todos;
}

// Compares the stored value, not the label: for the item type of service orders "Servico" matches
// and "Serviço" does not. An empty option list matches nothing.
bool eh_opcao(const Campo& c, const std::string& valor) {
  for (const Opcao& o : c.opcoes)
    if (o.valor == valor) return true;
  return false;
}

// Os campos de uma tabela: tipo conhecido, coluna existente, nome único, padrão de select nas
// opções, referência que existe, largura válida.
void verificar_campos(std::vector<std::string>& p, const std::string& onde, const std::vector<Campo>& campos,
                      const Tabela& t) {
  // A repeated name is reported at its second appearance, and that field still goes through the
  // remaining checks.
  std::set<std::string> nomes;
  for (const Campo& f : campos) {
    const std::string campo = onde + ", campo " + f.nome;
    if (!nomes.insert(f.nome).second) p.push_back(campo + ": nome repetido");
    if (!tipo_campo_conhecido(f.tipo)) p.push_back(campo + ": tipo desconhecido " + f.tipo);
    if (!t.coluna(f.nome)) p.push_back(campo + ": coluna inexistente em " + t.nome);
    if (f.virtual_) p.push_back(campo + ": documentos não têm campos virtuais");
    // A select may have no default. When it has one, it must hold a string: get_if gives null for
    // any other type, which is reported just like a string outside the options.
    if (f.tipo == "select" && !nulo(f.padrao)) {
      auto* s = std::get_if<std::string>(&f.padrao);
      if (!s || !eh_opcao(f, *s)) p.push_back(campo + ": padrão fora das opções");
    }
    // A reference field with no target is looked up as the empty string, which avoids reading an
    // empty optional.
    if (f.tipo == "referencia" && !cadastro::detail::referencia_conhecida(f.referencia.value_or(""), cadastro::cadastros()))
      p.push_back(campo + ": referência desconhecida '" + f.referencia.value_or("") + "'");
    if (f.largura < 1) p.push_back(campo + ": largura inválida");
  }
}

// Um campo calculado ou dado pelo motor (status, número, totais) nunca vem da página.
void exigir_somente_leitura(std::vector<std::string>& p, const std::string& onde, const Documento& d,
                            const std::string& nome) {
  // A field that is not on the form passes, since there is no input to lock; whether its column
  // exists is checked apart, by verificar_coluna.
  const Campo* c = d.campo(nome);
  if (c && !c->somente_leitura) p.push_back(onde + ": campo " + nome + " deve ser somente leitura");
}

void verificar_coluna(std::vector<std::string>& p, const std::string& onde, const Tabela& t,
                      const std::string& nome, const char* papel) {
  if (!t.coluna(nome)) p.push_back(onde + ": " + papel + " sem coluna em " + t.nome + ": " + nome);
}

}  // namespace

const std::vector<Documento>& documentos() {
  // Built on the first call, with concurrent first callers waiting for it; later calls return the
  // same vector, so references to entries stay valid. An area function must not call documentos()
  // while building its entries, because re-entering this initialisation is undefined behaviour.
  static const std::vector<Documento> todos = documentos_declarados();
  return todos;
}

// Problems accumulate instead of stopping at the first, so one run shows everything wrong across
// the list.
std::vector<std::string> verificar_documentos(const std::vector<Documento>& lista) {
  std::vector<std::string> p;
  std::set<std::string> chaves;
  for (const Documento& d : lista) {
    const std::string onde = "documento " + d.chave;
    if (!chaves.insert(d.chave).second) p.push_back(onde + ": chave repetida");
    const Tabela* t = modelos::procurar_tabela(d.modelo);
    // The checks below dereference t, so an entry without its table is abandoned here and the loop
    // goes on to the next one.
    if (!t) {
      p.push_back(onde + ": tabela inexistente " + d.modelo);
      continue;
    }
    // Todo tipo é guardado por uma permissão: a chave de ação está na tabela de ações ou nas
    // regras compostas (notas de saída por modelo, NFS-e por espécie, títulos por tipo de parcela).
    const std::string acao = "documento:" + d.chave;
    if (!usuario_service::chave_da_acao(acao) && !usuario_service::alternativas_da_acao(acao))
      p.push_back(onde + ": " + acao + " não tem permissão nas tabelas de ações");
    verificar_campos(p, onde, d.campos, *t);
    std::set<std::string> nomes;
    for (const Campo& f : d.campos) nomes.insert(f.nome);
    // List columns must be form fields; a column that exists just in the table is not enough.
    for (const std::string& c : d.colunas)
      if (!nomes.count(c)) p.push_back(onde + ": coluna da lista sem campo: " + c);
    for (const std::string& b : d.campos_busca) {
      const Coluna* col = t->coluna(b);
      if (!col || col->tipo != TipoColuna::Texto) p.push_back(onde + ": campo de busca sem coluna de texto: " + b);
    }
    verificar_coluna(p, onde, *t, d.campo_rotulo, "campo_rotulo");
    // The default is "numero", so an entry without numbering has to set nullopt explicitly or it
    // is held to an integer column of that name.
    if (d.campo_numero) {
      const Coluna* col = t->coluna(*d.campo_numero);
      if (!col || col->tipo != TipoColuna::Inteiro) p.push_back(onde + ": campo_numero sem coluna inteira: " + *d.campo_numero);
      exigir_somente_leitura(p, onde, d, *d.campo_numero);
    }
    // Status: a coluna existe, o campo (quando no formulário) é um select somente leitura, o
    // padrão da coluna é uma das opções, e toda ação parte de e chega a status que existem.
    const Campo* status = d.campo_status.empty() ? nullptr : d.campo(d.campo_status);
    if (!d.campo_status.empty()) {
      verificar_coluna(p, onde, *t, d.campo_status, "campo_status");
      exigir_somente_leitura(p, onde, d, d.campo_status);
      const Coluna* col = t->coluna(d.campo_status);
      if (status && col) {
        // The initial status is taken from the table column's default. The form field's own
        // default is a separate value, already tested by verificar_campos.
        auto* padrao = std::get_if<std::string>(&col->padrao);
        if (status->tipo != "select") p.push_back(onde + ": status deve ser select");
        else if (!padrao || !eh_opcao(*status, *padrao)) p.push_back(onde + ": status inicial da coluna fora das opções");
      }
    }
    std::set<std::string> acoes;
    for (const Acao& a : d.acoes) {
      const std::string ac = onde + ", ação " + a.chave;
      if (!acoes.insert(a.chave).second) p.push_back(ac + ": chave repetida");
      if (a.rotulo.empty()) p.push_back(ac + ": sem rótulo");
      // Each action carries its own status column, defaulting to "status". An entry that keeps its
      // status elsewhere, such as "situacao", must repeat that name in every action.
      if (!t->coluna(a.campo_status)) p.push_back(ac + ": campo de status inexistente " + a.campo_status);
      const Campo* cs = d.campo(a.campo_status);
      // Status names can be compared only when the field is a select on the form. An empty `de`
      // passes, as it means any origin.
      if (cs && cs->tipo == "select") {
        if (!eh_opcao(*cs, a.status_destino)) p.push_back(ac + ": status de destino desconhecido " + a.status_destino);
        for (const std::string& de : a.de)
          if (!eh_opcao(*cs, de)) p.push_back(ac + ": status de origem desconhecido " + de);
      }
      if (!a.efeito.empty() && a.efeito != "estoque_entrada" && a.efeito != "estoque_saida" && !d.efeitos.count(a.efeito))
        p.push_back(ac + ": efeito sem gancho " + a.efeito);
      if ((a.efeito == "estoque_entrada" || a.efeito == "estoque_saida") && !d.tem_itens())
        p.push_back(ac + ": efeito de estoque num tipo sem itens");
    }
    // Stays null without a grid and also when the item table is not found, so a missing item table
    // on an entry with totals yields a second message further down.
    const Tabela* ti = nullptr;
    if (d.tem_itens()) {
      ti = modelos::procurar_tabela(d.modelo_item);
      if (!ti) {
        p.push_back(onde + ": tabela de itens inexistente " + d.modelo_item);
      } else {
        const Coluna* fk = ti->coluna(d.fk_item);
        // The foreign key must refer to this entry's own header table: itens_pedido.pedido_id has
        // to point to pedidos.
        if (!fk || fk->referencia != d.modelo)
          p.push_back(onde + ": " + d.modelo_item + "." + d.fk_item + " não aponta para " + d.modelo);
        verificar_campos(p, onde + " (itens)", d.campos_item, *ti);
        if (!d.campo_item(d.campo_item_chave)) p.push_back(onde + ": campo_item_chave fora da grade: " + d.campo_item_chave);
        // The item total may be shown without being a grid field, because it is calculated: sales
        // grids list "total" although ITENS_VENDA has no such field.
        for (const std::string& c : d.colunas_item)
          if (!d.campo_item(c) && !(d.totais && c == d.totais->item_total))
            p.push_back(onde + ": coluna da grade sem campo: " + c);
      }
    } else if (!d.campos_item.empty() || !d.fk_item.empty()) {
      p.push_back(onde + ": campos de item sem tabela de itens");
    }
    if (d.totais) {
      const Totais& tt = *d.totais;
      if (!ti) p.push_back(onde + ": totais sem itens");
      else {
        verificar_coluna(p, onde, *ti, tt.item_total, "item_total");
        // When item totals are given rather than calculated, quantity and price columns are not
        // required.
        if (tt.item_calcula) {
          verificar_coluna(p, onde, *ti, tt.item_quantidade, "item_quantidade");
          verificar_coluna(p, onde, *ti, tt.item_preco, "item_preco");
        }
        for (const std::string& x : tt.item_acrescimos) verificar_coluna(p, onde, *ti, x, "acréscimo");
      }
      verificar_coluna(p, onde, *t, tt.doc_total, "doc_total");
      exigir_somente_leitura(p, onde, d, tt.doc_total);
      if (tt.doc_subtotal) {
        verificar_coluna(p, onde, *t, *tt.doc_subtotal, "doc_subtotal");
        exigir_somente_leitura(p, onde, d, *tt.doc_subtotal);
      }
      // Unlike the subtotal and total, the document discount is not required to be read-only,
      // since it is an input to the calculation.
      if (tt.doc_desconto) verificar_coluna(p, onde, *t, *tt.doc_desconto, "doc_desconto");
    }
  }
  return p;
}

}  // namespace quelta::documento_service
