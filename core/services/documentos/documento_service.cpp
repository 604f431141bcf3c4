// O motor dos documentos. Nenhuma entrada é nomeada aqui: o que é próprio de um tipo está na sua
// entrada (campos, ações, totais, ganchos) ou no catálogo do esquema (colunas, padrões, escalas).
//
// Concorrência: o ponto de venda e outras janelas gravam no mesmo arquivo. Tudo que lê para
// decidir (o maior número, o status antes de uma ação, os itens que ficam) acontece dentro da
// transação BEGIN IMMEDIATE da própria operação; duas criações simultâneas nunca leem o mesmo
// máximo e duas ações sobrepostas nunca partem do mesmo status.
#include "core/services/documentos/documento_service.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/produtos/estoque_service.hpp"

namespace quelta::documento_service {

using modelos::Coluna;
using modelos::Tabela;
using modelos::TipoColuna;

const std::vector<std::string> BLOQUEIAM_EDICAO = {"Convertido", "Cancelado", "Cancelada",
                                                   "Escriturada", "Autorizada"};
const std::vector<std::string> BLOQUEIAM_EXCLUSAO = {"Escriturada", "Autorizada", "Convertido",
                                                     "Faturada"};

namespace {

[[noreturn]] void recusar(const std::string& m) { throw DocumentoInvalidoError(m); }

const char* const NAO_ENCONTRADO = "Documento não encontrado.";

bool contem(const std::vector<std::string>& lista, std::string_view v) {
  return std::find(lista.begin(), lista.end(), v) != lista.end();
}

// Os status são palavras sem acento: basta baixar o ASCII para a frase ("Documento convertido").
std::string minusculo(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool tipo_decimal_campo(const Campo& c) { return tipo_decimal(c.tipo); }

// Coluna por onde os itens voltam em ordem: a sequência, senão o número (parcelas), senão o id.
std::vector<std::string> ordem_itens(const Tabela& t) {
  if (t.coluna("sequencia")) return {"sequencia", "id"};
  if (t.coluna("numero")) return {"numero", "id"};
  return {"id"};
}

std::vector<Registro> ler_itens(Sessao& s, const Documento& d, const std::vector<Valor>& ids) {
  auto q = s.consulta(d.modelo_item).onde_em(d.fk_item, ids);
  for (const std::string& c : ordem_itens(modelos::tabela(d.modelo_item))) q.ordenar(c);
  return q.todos();
}

// Um valor convertido de campo, pronto para a coluna. Falhas da conversão dos cadastros voltam
// com o mesmo texto, como recusa do documento.
Valor converter_para(const Campo& campo, const Json& cru, const Tabela& t) {
  const Coluna* col = t.coluna(campo.nome);
  if (!col) throw ErroInterno("Campo sem coluna em " + t.nome + ": " + campo.nome);
  return para_coluna(campo, converter(campo, cru), cadastro::detail::destino(*col));
}

using Valores = std::vector<std::pair<const Campo*, Valor>>;

// Passos 2 e 3 da gravação: os campos do cabeçalho que a gravação escreve, convertidos.
Valores converter_cabecalho(const Documento& d, const Json& dados, bool novo) {
  const Tabela& t = modelos::tabela(d.modelo);
  Valores valores;
  for (const Campo& campo : d.campos) {
    if (campo.somente_leitura) continue;
    const bool presente = dados.contains(campo.nome);
    if (!novo && !presente) continue;
    Valor v = converter_para(campo, presente ? dados[campo.nome] : valor_json(campo.padrao), t);
    if (novo && campo.obrigatorio) {
      auto* txt = std::get_if<std::string>(&v);
      if (nulo(v) || (txt && txt->empty())) recusar("O campo " + campo.rotulo + " é obrigatório.");
    }
    valores.emplace_back(&campo, std::move(v));
  }
  return valores;
}

void escrever_cabecalho(Registro& r, const Valores& valores, bool novo) {
  for (const auto& [campo, v] : valores) {
    if (nulo(v)) {
      if (novo) continue;  // o padrão declarado entra na inserção
      r.definir(campo->nome, cadastro::detail::nulo_para_coluna(*campo, *r.tabela().coluna(campo->nome)));
    } else {
      r.definir(campo->nome, v);
    }
  }
}

// Passos 1 a 4 da troca dos itens: as linhas mandadas viram valores convertidos, na ordem, sem
// tocar no que está gravado (uma linha ruim não deixa a grade pela metade).
// `ids` recebe, para cada linha mantida, o id de item que a página mandou (0 quando não mandou).
std::vector<Valores> converter_itens(const Documento& d, const Json& linhas, std::vector<int64_t>& ids) {
  const Tabela& t = modelos::tabela(d.modelo_item);
  if (!linhas.is_array()) recusar("Os itens devem ser uma lista.");
  std::vector<Valores> kept;
  for (const Json& linha : linhas) {
    if (!linha.is_object()) recusar("Linha de item inválida.");
    Valores vals;
    bool descartar = false;
    for (const Campo& campo : d.campos_item) {
      // Valor ausente conta como vazio; o padrão do campo não vale aqui.
      const Json cru = linha.contains(campo.nome) ? linha[campo.nome] : Json();
      Valor v = converter_para(campo, cru, t);
      if (campo.nome == d.campo_item_chave) {
        auto* txt = std::get_if<std::string>(&v);
        auto* num = std::get_if<int64_t>(&v);
        auto* dec = std::get_if<Decimal>(&v);
        if (nulo(v) || (txt && texto::aparar(*txt).empty()) || (num && *num == 0) || (dec && dec->zero()))
          descartar = true;
      }
      vals.emplace_back(&campo, std::move(v));
    }
    if (descartar) continue;
    // Item sem quantidade tem quantidade 0, não 1: número vazio numa linha mantida é zero.
    for (auto& [campo, v] : vals)
      if (nulo(v) && tipo_decimal_campo(*campo))
        v = Decimal::de_inteiro(0).quantizar(t.coluna(campo->nome)->escala);
    kept.push_back(std::move(vals));
    const auto id = linha.find("id");
    ids.push_back(id != linha.end() && id->is_number_integer() ? id->get<int64_t>() : 0);
  }
  if (kept.empty()) recusar("Informe ao menos um item.");
  return kept;
}

bool coluna_base(const Coluna& c) {
  for (const Coluna& b : modelos::colunas_base())
    if (b.nome == c.nome) return true;
  return false;
}

// Passo 5: a grade passa a ser exatamente as linhas mantidas, na ordem mandada. As linhas
// gravadas são reaproveitadas pela posição e só as que sobram são apagadas: o servidor central não
// recebe exclusões, e apagar e reinserir a cada gravação multiplicaria os itens lá. Uma linha
// reaproveitada é escrita por inteiro (o que não está na grade volta ao padrão da coluna), para
// ficar igual à linha nova que substituiria. Nos tipos com `mantem_itens_devolvidos`, a linha que
// volta com o id de um item deste documento fica com esse item e com o que a grade não edita (o
// frete, o CEST, a origem e a base do ICMS de uma nota importada não se perdem ao mexer na grade).
void aplicar_itens(Sessao& s, const Documento& d, DocumentoCompleto& doc, const std::vector<Valores>& linhas,
                   const std::vector<int64_t>& ids) {
  const Tabela& t = modelos::tabela(d.modelo_item);
  std::vector<std::optional<size_t>> alvo(linhas.size());
  std::vector<bool> usado(doc.itens.size(), false);
  if (d.mantem_itens_devolvidos)
    for (size_t i = 0; i < linhas.size(); ++i)
      for (size_t k = 0; ids[i] && k < doc.itens.size(); ++k)
        if (!usado[k] && doc.itens[k].id() == ids[i]) {
          alvo[i] = k;
          usado[k] = true;
          break;
        }
  std::vector<Registro> itens;
  itens.reserve(linhas.size());
  size_t livre = 0;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const bool devolvido = alvo[i].has_value();
    if (!devolvido) {
      while (livre < usado.size() && usado[livre]) ++livre;
      if (livre < usado.size()) {
        alvo[i] = livre;
        usado[livre] = true;
      }
    }
    const bool reaproveita = alvo[i].has_value();
    Registro item = reaproveita ? doc.itens[*alvo[i]] : Registro::criar(t);
    if (reaproveita && !devolvido) {
      for (const Coluna& col : t.colunas) {
        if (coluna_base(col) || col.nome == d.fk_item || d.campo_item(col.nome)) continue;
        if (col.calculado != modelos::PadraoCalculado::Nenhum) continue;
        if (!col.nulo && std::holds_alternative<Nulo>(col.padrao)) continue;
        item.definir(col.nome, col.padrao);
      }
    } else if (!reaproveita) {
      item.definir(d.fk_item, doc.cabecalho.id());
    }
    for (const auto& [campo, v] : linhas[i]) {
      if (nulo(v) && !reaproveita) continue;  // o padrão da coluna entra na inserção
      item.definir(campo->nome, nulo(v) ? cadastro::detail::nulo_para_coluna(*campo, *t.coluna(campo->nome)) : v);
    }
    if (!reaproveita) s.adicionar(item);
    itens.push_back(item);
  }
  for (size_t k = 0; k < doc.itens.size(); ++k)
    if (!usado[k]) s.excluir(doc.itens[k]);
  doc.itens = std::move(itens);
}

Decimal valor_ou_zero(const Registro& r, const std::optional<std::string>& coluna) {
  if (!coluna || !r.tabela().coluna(*coluna)) return Decimal::de_inteiro(0);
  return detail::dec(r.valor(*coluna));
}

void verificar_edicao(const Documento& d, const Registro& r) {
  if (d.campo_status.empty()) return;
  const std::string st = r.texto(d.campo_status);
  if (contem(BLOQUEIAM_EDICAO, st)) recusar("Documento " + minusculo(st) + " não pode ser alterado.");
}

// Efeito de estoque de uma ação: cada item com produto que controla estoque soma ou subtrai a sua
// quantidade, na unidade do item, e deixa a movimentação com o motivo "{singular} {rótulo}".
void aplicar_estoque(Sessao& s, const Documento& d, const DocumentoCompleto& doc, bool entrada) {
  const Registro& r = doc.cabecalho;
  std::string rotulo = r.tabela().coluna(d.campo_rotulo) ? cadastro::detail::como_texto(r.valor(d.campo_rotulo)) : "";
  if (rotulo.empty()) rotulo = std::to_string(r.id());
  const std::string motivo = d.singular + " " + rotulo;
  const std::string qtd = d.totais ? d.totais->item_quantidade : std::string("quantidade");
  for (const Registro& item : doc.itens) {
    const std::optional<int64_t> pid = item.tabela().coluna("produto_id") ? item.inteiro_ou_nulo("produto_id") : std::nullopt;
    if (!pid) continue;
    auto p = s.obter("produtos", *pid);
    if (!p || !p->booleano("controla_estoque")) continue;
    estoque_service::movimentar(s, *pid, entrada ? "Entrada" : "Saida", detail::dec(item.valor(qtd)), motivo);
  }
}

// Executa o corpo numa gravação: falha desfaz tudo e as recusas de valor de outras áreas (conversão
// dos cadastros, estoque, ganchos) chegam como recusa do documento, com o mesmo texto.
template <class F>
auto gravando(Sessao& s, F&& corpo) {
  try {
    return corpo();
  } catch (const DocumentoInvalidoError&) {
    s.rollback();
    throw;
  } catch (const ValorInvalidoError& e) {
    s.rollback();
    throw DocumentoInvalidoError(e.what());
  } catch (...) {
    s.rollback();
    throw;
  }
}

}  // namespace

const Campo* Documento::campo(std::string_view nome) const {
  for (const auto& c : campos)
    if (c.nome == nome) return &c;
  return nullptr;
}

const Campo* Documento::campo_item(std::string_view nome) const {
  for (const auto& c : campos_item)
    if (c.nome == nome) return &c;
  return nullptr;
}

const Acao* Documento::acao(std::string_view chave) const {
  for (const auto& a : acoes)
    if (a.chave == chave) return &a;
  return nullptr;
}

const Documento& obter_documento(std::string_view chave) {
  for (const auto& d : documentos())
    if (d.chave == chave) return d;
  recusar("Documento desconhecido: " + std::string(chave));
}

namespace detail {

int64_t proximo_numero(Sessao& s, const Documento& d) {
  if (!d.campo_numero) return 0;
  // Identificadores só do catálogo (conferidos pela verificação de partida).
  auto r = s.consultar("SELECT MAX(\"" + *d.campo_numero + "\") FROM \"" + d.modelo + "\"");
  const Valor& v = r.linhas.front().front();
  if (auto* i = std::get_if<int64_t>(&v)) return *i + 1;
  if (auto* x = std::get_if<Decimal>(&v)) return static_cast<int64_t>(x->quantizar(0).coeficiente()) + 1;
  return 1;
}

Decimal dec(const Valor& v) {
  if (nulo(v)) return Decimal::de_inteiro(0);
  if (auto* d = std::get_if<Decimal>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return Decimal::de_inteiro(*i);
  if (auto* s = std::get_if<std::string>(&v)) {
    std::string t = texto::aparar(*s);
    if (t.empty()) return Decimal::de_inteiro(0);
    auto lido = t.find(',') != std::string::npos ? Decimal::tentar_pagina(t) : Decimal::tentar_texto(t);
    if (!lido) recusar("Valor numérico inválido: " + t + ".");
    return *lido;
  }
  recusar("Valor numérico inválido.");
}

void recalcular(const Documento& d, DocumentoCompleto& doc) {
  if (!d.totais) return;
  const Totais& tt = *d.totais;
  Decimal subtotal = Decimal::de_inteiro(0);
  for (size_t i = 0; i < doc.itens.size(); ++i) {
    Registro& item = doc.itens[i];
    const Tabela& t = item.tabela();
    const std::string pos = std::to_string(i + 1);
    Decimal total;
    if (tt.item_calcula) {
      // Os valores já estão na escala das suas colunas (quantidade 3 casas, preço 2): o total
      // arredondado sai deles, e o que fica gravado fecha a conta.
      total = valor_ou_zero(item, tt.item_quantidade) * valor_ou_zero(item, tt.item_preco) -
              valor_ou_zero(item, tt.item_desconto);
      for (const std::string& extra : tt.item_acrescimos) total = total + valor_ou_zero(item, extra);
      total = total.quantizar(DUAS_CASAS, Arredondamento::HALF_UP);
      if (total < Decimal::de_inteiro(0)) {
        const std::string col = t.coluna("descricao") ? "descricao" : d.campo_item_chave;
        recusar("Item " + pos + " (" + cadastro::detail::como_texto(item.valor(col)) + "): desconto maior que o valor do item.");
      }
      item.definir(tt.item_total, total);
    } else {
      total = valor_ou_zero(item, tt.item_total);
      if (!(total > Decimal::de_inteiro(0))) recusar("Item " + pos + ": valor deve ser maior que zero.");
    }
    if (t.coluna("sequencia")) item.definir("sequencia", static_cast<int64_t>(i + 1));
    subtotal = subtotal + total;
  }
  Registro& r = doc.cabecalho;
  subtotal = subtotal.quantizar(DUAS_CASAS);
  if (tt.doc_subtotal) r.definir(*tt.doc_subtotal, subtotal);
  const Decimal desconto = valor_ou_zero(r, tt.doc_desconto);
  if (desconto > subtotal) recusar("Desconto maior que o subtotal do documento.");
  r.definir(tt.doc_total, (subtotal - desconto).quantizar(DUAS_CASAS));
}

}  // namespace detail

namespace {

// A consulta dos cabeçalhos da lista: busca sem caixa nos campos de busca (o que o usuário digita
// nunca é curinga), só os ativos quando pedido, mais novo primeiro.
database::Consulta consulta_lista(Sessao& s, const Documento& d, std::string_view filtro, bool incluir_inativos) {
  auto q = s.consulta(d.modelo);
  const std::string termo = texto::aparar(filtro);
  if (!termo.empty() && !d.campos_busca.empty()) q.contem(d.campos_busca, termo);
  if (!incluir_inativos && modelos::tabela(d.modelo).coluna("ativo")) q.onde("ativo", "=", true);
  q.ordenar("id", true);
  return q;
}

// Os itens de `n` documentos listados, numa consulta só. Muitos documentos passariam do limite de
// parâmetros do SQLite numa lista IN: então vêm os itens da tabela toda e quem chama deixa de fora
// os de documentos que não estão na lista.
std::vector<Registro> itens_da_lista(Sessao& s, const Documento& d, const std::vector<Valor>& ids) {
  auto q = ids.size() > 2000 ? s.consulta(d.modelo_item) : s.consulta(d.modelo_item).onde_em(d.fk_item, ids);
  for (const std::string& c : ordem_itens(modelos::tabela(d.modelo_item))) q.ordenar(c);
  return q.todos();
}

int64_t dono_do_item(const Registro& item, int fk) {
  const Valor& v = item.valor(fk);
  return std::holds_alternative<int64_t>(v) ? std::get<int64_t>(v) : 0;
}

// Colunas que o mapeamento da página lê (documento_json), existentes na tabela.
std::vector<std::string> colunas_da_pagina(const Tabela& t, const std::vector<Campo>& campos,
                                           std::initializer_list<std::string> extras) {
  std::vector<std::string> c;
  for (const Campo& f : campos)
    if (t.coluna(f.nome)) c.push_back(f.nome);
  for (const std::string& e : extras)
    if (!e.empty() && t.coluna(e) && std::find(c.begin(), c.end(), e) == c.end()) c.push_back(e);
  return c;
}

}  // namespace

std::vector<DocumentoCompleto> listar(Sessao& s, const Documento& d, std::string_view filtro,
                                      bool incluir_inativos) {
  std::vector<DocumentoCompleto> saida;
  auto cabecalhos = consulta_lista(s, d, filtro, incluir_inativos).todos();
  saida.reserve(cabecalhos.size());
  std::unordered_map<int64_t, size_t> pos;
  pos.reserve(cabecalhos.size());
  std::vector<Valor> ids;
  ids.reserve(cabecalhos.size());
  for (auto& r : cabecalhos) {
    pos.emplace(r.id(), saida.size());
    ids.emplace_back(r.id());
    saida.push_back({std::move(r), {}});
  }
  if (!d.tem_itens() || saida.empty()) return saida;
  const int fk = modelos::tabela(d.modelo_item).posicao_obrigatoria(d.fk_item);
  for (auto& item : itens_da_lista(s, d, ids)) {
    auto it = pos.find(dono_do_item(item, fk));
    if (it != pos.end()) saida[it->second].itens.push_back(std::move(item));
  }
  return saida;
}

namespace {

// Um valor lido por SQL livre (a classe de armazenamento do SQLite) no mapeamento da página, pelo
// tipo da coluna no catálogo: o mesmo que valor_json daria ao valor lido por um Registro.
Json json_da_coluna(const Coluna& c, const Valor& v) {
  if (nulo(v)) return nullptr;
  const auto* i = std::get_if<int64_t>(&v);
  const auto* t = std::get_if<std::string>(&v);
  switch (c.tipo) {
    case TipoColuna::Booleano: return i ? Json(*i != 0) : valor_json(v);
    case TipoColuna::Inteiro: return valor_json(v);
    case TipoColuna::Decimal: {
      std::optional<Decimal> d;
      if (i) d = Decimal::de_inteiro(*i);
      else if (auto* x = std::get_if<Decimal>(&v)) d = *x;
      else if (t) d = Decimal::tentar_texto(*t);
      return d ? Json(d->quantizar(c.escala).para_double()) : valor_json(v);
    }
    case TipoColuna::Instante:
      if (t) {
        if (auto in = Instante::tentar_iso(*t)) return in->iso();
      }
      return valor_json(v);
    case TipoColuna::Data:
    case TipoColuna::Texto: return valor_json(v);
  }
  return valor_json(v);
}

std::string aspas(const std::string& nome) { return "\"" + nome + "\""; }

}  // namespace

Json listar_json(Sessao& s, const Documento& d, std::string_view filtro, bool incluir_inativos) {
  // As mesmas linhas e a mesma ordem de listar, lidas por SQL com só as colunas que a página
  // recebe: a lista não tem paginação, e montar um Registro por linha de 100 mil documentos e 300
  // mil itens custava mais que a consulta. Identificadores só do catálogo; o filtro vai ligado e
  // sem curingas, como em Consulta::contem.
  const Tabela& t = modelos::tabela(d.modelo);
  std::vector<const Coluna*> cab;
  std::vector<std::string> nomes;
  for (const std::string& n : colunas_da_pagina(t, d.campos, {"ativo"})) {
    cab.push_back(t.coluna(n));
    nomes.push_back(n);
  }
  std::string sql = "SELECT id";
  for (const Coluna* c : cab) sql += ", " + aspas(c->nome);
  sql += " FROM " + aspas(d.modelo) + " WHERE 1";
  std::vector<Valor> params;
  const std::string termo = texto::aparar(filtro);
  if (!termo.empty() && !d.campos_busca.empty()) {
    sql += " AND (";
    for (size_t i = 0; i < d.campos_busca.size(); ++i) {
      sql += (i ? " OR " : "") + std::string("instr(dobrar(") + aspas(d.campos_busca[i]) + "), ?) > 0";
      params.emplace_back(texto::dobrar(termo));
    }
    sql += ")";
  }
  if (!incluir_inativos && t.coluna("ativo")) sql += " AND \"ativo\" = 1";
  sql += " ORDER BY id DESC";

  Json lista = Json::array();
  std::unordered_map<int64_t, size_t> pos;
  std::vector<Valor> ids;
  {
    const database::ResultadoSql r = s.consultar(sql, params);
    pos.reserve(r.linhas.size());
    ids.reserve(r.linhas.size());
    for (const auto& l : r.linhas) {
      const int64_t id = std::get<int64_t>(l[0]);
      Json j = Json::object();
      j["id"] = id;
      // Na ordem de documento_json: os campos, depois ativo.
      for (const Campo& campo : d.campos) {
        auto it = std::find(nomes.begin(), nomes.end(), campo.nome);
        j[campo.nome] = it == nomes.end() ? Json(nullptr) : json_da_coluna(*cab[it - nomes.begin()], l[1 + (it - nomes.begin())]);
      }
      if (auto it = std::find(nomes.begin(), nomes.end(), "ativo"); it != nomes.end())
        j["ativo"] = json_da_coluna(*cab[it - nomes.begin()], l[1 + (it - nomes.begin())]);
      if (d.tem_itens()) j["itens"] = Json::array();
      pos.emplace(id, lista.size());
      ids.emplace_back(id);
      lista.push_back(std::move(j));
    }
  }
  if (!d.tem_itens() || lista.empty()) return lista;

  const Tabela& ti = modelos::tabela(d.modelo_item);
  std::vector<const Coluna*> cols;  // os campos da grade, depois o total do item
  for (const Campo& c : d.campos_item) cols.push_back(ti.coluna(c.nome));
  if (d.totais && !d.campo_item(d.totais->item_total)) cols.push_back(ti.coluna(d.totais->item_total));
  std::string sqli = "SELECT " + aspas(d.fk_item) + ", id";
  for (const Coluna* c : cols)
    if (c) sqli += ", " + aspas(c->nome);
  sqli += " FROM " + aspas(d.modelo_item);
  // Muitos documentos passariam do limite de parâmetros numa lista IN: vêm os itens da tabela
  // toda, e os de documentos fora da lista ficam de fora abaixo.
  std::vector<Valor> params_itens;
  if (ids.size() <= 2000) {
    sqli += " WHERE " + aspas(d.fk_item) + " IN (";
    for (size_t i = 0; i < ids.size(); ++i) sqli += i ? ",?" : "?";
    sqli += ")";
    params_itens = ids;
  }
  sqli += " ORDER BY";
  const std::vector<std::string> ordem = ordem_itens(ti);
  for (size_t i = 0; i < ordem.size(); ++i) sqli += (i ? ", " : " ") + aspas(ordem[i]);
  // A lista não cresce mais: os ponteiros para as grades de cada documento ficam válidos.
  std::vector<Json*> grades(lista.size());
  for (size_t i = 0; i < lista.size(); ++i) grades[i] = &lista[i]["itens"];
  const database::ResultadoSql r = s.consultar(sqli, params_itens);
  for (const auto& l : r.linhas) {
    const auto* dono = std::get_if<int64_t>(&l[0]);
    auto it = dono ? pos.find(*dono) : pos.end();
    if (it == pos.end()) continue;
    Json ij = Json::object();
    ij["id"] = valor_json(l[1]);
    size_t k = 2;
    for (size_t c = 0; c < cols.size(); ++c) {
      const std::string& nome = c < d.campos_item.size() ? d.campos_item[c].nome : d.totais->item_total;
      ij[nome] = cols[c] ? json_da_coluna(*cols[c], l[k++]) : Json(nullptr);
    }
    grades[it->second]->push_back(std::move(ij));
  }
  return lista;
}

std::vector<DocumentoCompleto> listar(Sessao& s, std::string_view chave, std::string_view filtro,
                                      bool incluir_inativos) {
  return listar(s, obter_documento(chave), filtro, incluir_inativos);
}

DocumentoCompleto obter(Sessao& s, const Documento& d, int64_t documento_id) {
  auto r = documento_id > 0 ? s.obter(d.modelo, documento_id) : std::nullopt;
  if (!r) recusar(NAO_ENCONTRADO);
  DocumentoCompleto doc{*r, {}};
  if (d.tem_itens()) doc.itens = ler_itens(s, d, {Valor(documento_id)});
  return doc;
}

DocumentoCompleto obter(Sessao& s, std::string_view chave, int64_t documento_id) {
  return obter(s, obter_documento(chave), documento_id);
}

DocumentoCompleto calcular(const Documento& d, const Json& dados) {
  if (!dados.is_object()) recusar("Dados inválidos para " + d.singular + ".");
  try {
    DocumentoCompleto doc{Registro::criar(d.modelo), {}};
    escrever_cabecalho(doc.cabecalho, converter_cabecalho(d, dados, false), true);
    if (d.tem_itens() && dados.contains("itens")) {
      const Tabela& t = modelos::tabela(d.modelo_item);
      std::vector<int64_t> ids;
      for (const Valores& linha : converter_itens(d, dados["itens"], ids)) {
        Registro item = Registro::criar(t);
        for (const auto& [campo, v] : linha)
          if (!nulo(v)) item.definir(campo->nome, v);
        doc.itens.push_back(item);
      }
    }
    detail::recalcular(d, doc);
    return doc;
  } catch (const DocumentoInvalidoError&) {
    throw;
  } catch (const ValorInvalidoError& e) {
    throw DocumentoInvalidoError(e.what());
  }
}

DocumentoCompleto salvar(Sessao& s, const Documento& d, const Json& dados) {
  if (!dados.is_object()) recusar("Dados inválidos para " + d.singular + ".");
  return gravando(s, [&] {
    // 1. Novo ou existente.
    const int64_t id = cadastro::detail::id_dos_dados(dados, NAO_ENCONTRADO);
    const bool novo = id == 0;
    // 2 e 3. Conversões antes de qualquer leitura: a primeira falha encerra sem abrir a escrita.
    const Valores valores = converter_cabecalho(d, dados, novo);
    const bool com_itens = d.tem_itens() && dados.contains("itens");
    std::vector<Valores> linhas;
    std::vector<int64_t> ids_itens;
    if (com_itens) linhas = converter_itens(d, dados["itens"], ids_itens);

    // O número, o status que trava a edição e os itens que ficam são lidos dentro da escrita.
    s.iniciar_escrita();
    DocumentoCompleto doc = [&] {
      if (!novo) {
        s.limpar();
        DocumentoCompleto gravado = obter(s, d, id);
        verificar_edicao(d, gravado.cabecalho);  // 4.
        return gravado;
      }
      // 5. O número antes de o cabeçalho entrar na sessão (a consulta faz flush).
      const int64_t numero = detail::proximo_numero(s, d);
      DocumentoCompleto criado{Registro::criar(d.modelo), {}};
      if (d.campo_numero) criado.cabecalho.definir(*d.campo_numero, numero);
      return criado;
    }();
    escrever_cabecalho(doc.cabecalho, valores, novo);  // 6.
    if (d.ao_escrever) d.ao_escrever(s, doc);
    if (novo) s.adicionar(doc.cabecalho);
    s.flush();
    if (com_itens) {  // 7.
      std::vector<Registro> removidos;
      for (size_t i = linhas.size(); i < doc.itens.size(); ++i) removidos.push_back(doc.itens[i]);
      aplicar_itens(s, d, doc, linhas, ids_itens);
      if (d.ao_trocar_itens) d.ao_trocar_itens(s, doc, removidos);
    }
    detail::recalcular(d, doc);                        // 8.
    if (d.ao_salvar) d.ao_salvar(s, doc);              // 9.
    s.commit();                                        // 10.
    return obter(s, d, doc.cabecalho.id());
  });
}

DocumentoCompleto salvar(Sessao& s, std::string_view chave, const Json& dados) {
  return salvar(s, obter_documento(chave), dados);
}

ResultadoAcao executar_acao(Sessao& s, const Documento& d, int64_t documento_id,
                            std::string_view acao_chave) {
  const Acao* a = d.acao(acao_chave);
  if (!a) recusar("Ação desconhecida: " + std::string(acao_chave));
  return gravando(s, [&] {
    // O status é relido dentro da transação de escrita: de duas chamadas sobrepostas da mesma
    // ação, a segunda já vê o status de destino da primeira e recebe a recusa, sem repetir o
    // efeito de estoque.
    s.iniciar_escrita();
    s.limpar();
    DocumentoCompleto doc = obter(s, d, documento_id);
    const std::string atual = doc.cabecalho.texto(a->campo_status);
    if (!a->de.empty() && !contem(a->de, atual))
      recusar("Ação '" + a->rotulo + "' não é permitida com o status atual (" + atual + ").");
    if (a->efeito == "estoque_entrada" || a->efeito == "estoque_saida") {
      aplicar_estoque(s, d, doc, a->efeito == "estoque_entrada");
    } else if (!a->efeito.empty()) {
      auto it = d.efeitos.find(a->efeito);
      if (it == d.efeitos.end()) throw ErroInterno("Efeito sem gancho: " + a->efeito);
      it->second(s, doc, *a);
    }
    doc.cabecalho.definir(a->campo_status, a->status_destino);
    if (d.apos_acao) d.apos_acao(s, doc, *a);
    s.flush();
    std::optional<std::string> detalhe = d.detalhe_acao ? d.detalhe_acao(s, doc, *a) : std::nullopt;
    s.commit();
    return ResultadoAcao{obter(s, d, documento_id), std::move(detalhe)};
  });
}

ResultadoAcao executar_acao(Sessao& s, std::string_view chave, int64_t documento_id,
                            std::string_view acao_chave) {
  return executar_acao(s, obter_documento(chave), documento_id, acao_chave);
}

void excluir(Sessao& s, const Documento& d, int64_t documento_id) {
  gravando(s, [&] {
    s.iniciar_escrita();
    s.limpar();
    DocumentoCompleto doc = obter(s, d, documento_id);
    if (!d.campo_status.empty()) {
      const std::string st = doc.cabecalho.texto(d.campo_status);
      if (contem(BLOQUEIAM_EXCLUSAO, st))
        recusar("Documento " + minusculo(st) + " não pode ser excluído — cancele-o.");
    }
    if (d.antes_de_excluir) d.antes_de_excluir(s, doc);
    // Outro registro que ainda aponte para o documento (uma nota, um título) impede a exclusão,
    // com a mesma frase dos cadastros; os itens saem junto e não contam.
    std::set<std::string> possuidos;
    if (d.tem_itens()) possuidos.insert(d.modelo_item);
    if (auto uso = cadastro::uso_que_impede_exclusao(s, d.modelo, documento_id, possuidos)) recusar(*uso);
    for (const Registro& item : doc.itens) s.excluir(item);
    s.flush();
    s.excluir(doc.cabecalho);
    s.commit();
    return 0;
  });
}

void excluir(Sessao& s, std::string_view chave, int64_t documento_id) {
  excluir(s, obter_documento(chave), documento_id);
}

Json esquema_json(const Documento& d) {
  Json campos = Json::array();
  for (const auto& c : d.campos) campos.push_back(campo_json(c));
  Json campos_item = Json::array();
  for (const auto& c : d.campos_item) campos_item.push_back(campo_json(c));
  Json acoes = Json::array();
  for (const auto& a : d.acoes)
    acoes.push_back(Json{{"chave", a.chave}, {"rotulo", a.rotulo}, {"de", a.de}, {"confirmar", a.confirmar}});
  Json j = Json::object();
  j["titulo"] = d.titulo;
  j["singular"] = d.singular;
  j["campo_rotulo"] = d.campo_rotulo;
  j["campo_status"] = d.campo_status;
  j["tem_itens"] = d.tem_itens();
  j["campos"] = std::move(campos);
  j["campos_item"] = std::move(campos_item);
  j["colunas"] = d.colunas;
  j["colunas_item"] = d.colunas_item;
  j["acoes"] = std::move(acoes);
  // A tela deixa o documento só para leitura nestes status em vez de esperar a recusa ao gravar.
  j["bloqueia_edicao"] = d.campo_status.empty() ? std::vector<std::string>{} : BLOQUEIAM_EDICAO;
  return j;
}

Json item_json(const Documento& d, const Tabela& ti, const Registro& item) {
  Json ij = Json::object();
  ij["id"] = item.id();
  for (const auto& c : d.campos_item) {
    const int p = ti.posicao(c.nome);
    ij[c.nome] = p < 0 ? Json(nullptr) : valor_json(item.valor(p));
  }
  if (d.totais && !d.campo_item(d.totais->item_total)) {
    const int p = ti.posicao(d.totais->item_total);
    ij[d.totais->item_total] = p < 0 ? Json(nullptr) : valor_json(item.valor(p));
  }
  return ij;
}

Json documento_json(const Documento& d, const DocumentoCompleto& doc) {
  const Registro& r = doc.cabecalho;
  const Tabela& t = r.tabela();
  Json j = Json::object();
  j["id"] = r.id();
  for (const auto& campo : d.campos) {
    const int p = t.posicao(campo.nome);
    j[campo.nome] = p < 0 ? Json(nullptr) : valor_json(r.valor(p));
  }
  if (const int p = t.posicao("ativo"); p >= 0) j["ativo"] = valor_json(r.valor(p));
  if (d.tem_itens()) {
    const Tabela& ti = modelos::tabela(d.modelo_item);
    Json itens = Json::array();
    for (const Registro& item : doc.itens) itens.push_back(item_json(d, ti, item));
    j["itens"] = std::move(itens);
  }
  return j;
}

}  // namespace quelta::documento_service
