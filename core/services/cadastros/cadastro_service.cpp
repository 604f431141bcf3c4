// O motor dos cadastros. Nenhuma entrada é nomeada aqui: o que é próprio de uma entrada está nela
// (campos, ganchos) ou no catálogo do esquema (colunas, referências, padrões).
#include "core/services/cadastros/cadastro_service.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"

namespace quelta::cadastro {

using modelos::Coluna;
using modelos::Tabela;
using modelos::TipoColuna;

namespace {

[[noreturn]] void recusar(const std::string& m) { throw CadastroInvalidoError(m); }

const char* const NAO_ENCONTRADO = "Registro não encontrado.";

std::vector<Valor> ids_de(const std::vector<Registro>& regs) {
  std::vector<Valor> ids;
  ids.reserve(regs.size());
  for (const auto& r : regs) ids.emplace_back(r.id());
  return ids;
}

// Carrega as coleções filhas de todos os pais com uma consulta por coleção.
std::vector<RegistroCompleto> completar(Sessao& s, const Cadastro& c, std::vector<Registro> regs,
                                       const MapaFilhos& fm) {
  std::vector<RegistroCompleto> saida;
  saida.reserve(regs.size());
  std::map<int64_t, size_t> pos;
  for (auto& r : regs) {
    pos[r.id()] = saida.size();
    saida.push_back(RegistroCompleto{r, {}});
  }
  if (regs.empty()) return saida;
  for (const std::string& nome : c.filhos) {
    const Filho& f = obter_filho(c.chave + "." + nome, fm);
    for (auto& rc : saida) rc.filhos[nome];
    auto linhas = s.consulta(f.modelo).onde_em(f.chave_pai, ids_de(regs)).ordenar("id").todos();
    for (auto& l : linhas) {
      auto it = pos.find(l.inteiro(f.chave_pai));
      if (it != pos.end()) saida[it->second].filhos[nome].push_back(l);
    }
  }
  return saida;
}

// O campo de busca lista o que o usuário digitou, sem caixa e sem acentos, como texto literal: nem "%" nem "_"
// viram curinga (a comparação é por instr sobre a chave de busca registrada na conexão).
void filtrar(database::Consulta& q, const std::vector<std::string>& campos, std::string_view filtro) {
  std::string trecho = "(";
  std::vector<Valor> params;
  const std::string termo = texto::chave_busca(filtro);
  for (size_t i = 0; i < campos.size(); ++i) {
    if (i) trecho += " OR ";
    trecho += "instr(chave_busca(\"" + campos[i] + "\"), ?) > 0";
    params.emplace_back(termo);
  }
  trecho += ")";
  q.onde_sql(trecho, params);
}

}  // namespace

const Campo* Cadastro::campo(std::string_view nome) const {
  for (const auto& c : campos)
    if (c.nome == nome) return &c;
  return nullptr;
}

const Cadastro& obter_cadastro(std::string_view chave) {
  for (const auto& c : cadastros())
    if (c.chave == chave) return c;
  recusar("Cadastro desconhecido: " + std::string(chave));
}

const Filho& obter_filho(std::string_view chave, const MapaFilhos& mapa) {
  auto it = mapa.find(chave);
  if (it == mapa.end()) throw ErroInterno("Coleção filha desconhecida: " + std::string(chave));
  return it->second;
}

namespace detail {

// Texto de um valor para rótulos ("{codigo} — {descricao}", ids).
std::string como_texto(const Valor& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (auto* d = std::get_if<Decimal>(&v)) return d->texto();
  if (auto* dt = std::get_if<Data>(&v)) return dt->iso();
  if (auto* in = std::get_if<Instante>(&v)) return in->iso();
  return "";
}

// Id mandado pela página: ausente, null, false, 0 ou vazio é "registro novo" (0).
int64_t id_dos_dados(const Json& dados, std::string_view nao_encontrado) {
  auto recusar = [&]() -> void { throw CadastroInvalidoError(std::string(nao_encontrado)); };
  auto it = dados.find("id");
  if (it == dados.end() || it->is_null()) return 0;
  const Json& v = *it;
  if (v.is_boolean()) {
    if (!v.get<bool>()) return 0;
    recusar();
  }
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == 0) return 0;
    if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
    recusar();
  }
  if (v.is_string()) {
    std::string t = texto::aparar(v.get<std::string>());
    if (t.empty()) return 0;
    if (t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      recusar();
    return std::stoll(t);
  }
  throw CadastroInvalidoError(std::string(nao_encontrado));
}

// Regra de escrita de um valor nulo numa coluna que não aceita nulo: volta o padrão declarado
// (um campo numérico de configuração esvaziado volta ao seu padrão em vez de o banco recusar).
Valor nulo_para_coluna(const Campo& campo, const Coluna& col) {
  if (col.nulo) return Nulo{};
  if (!std::holds_alternative<Nulo>(col.padrao)) return col.padrao;
  throw CadastroInvalidoError("O campo " + campo.rotulo + " é obrigatório.");
}

DestinoColuna destino(const Coluna& col) {
  using T = DestinoColuna::Tipo;
  DestinoColuna d;
  switch (col.tipo) {
    case TipoColuna::Texto: d.tipo = T::texto; break;
    case TipoColuna::Inteiro: d.tipo = T::inteiro; break;
    case TipoColuna::Booleano: d.tipo = T::booleano; break;
    case TipoColuna::Decimal: d.tipo = T::decimal; break;
    case TipoColuna::Data: d.tipo = T::data; break;
    case TipoColuna::Instante: d.tipo = T::instante; break;
  }
  d.tamanho = col.tamanho;
  d.precisao = col.precisao;
  d.escala = col.escala;
  return d;
}

void aplicar_filhos(Sessao& s, const Cadastro& c, const Registro& pai, std::string_view colecao,
                    const Json& linhas, const MapaFilhos& fm) {
  const Filho& f = obter_filho(c.chave + "." + std::string(colecao), fm);
  const Tabela& t = modelos::tabela(f.modelo);
  if (!linhas.is_array()) recusar("Os itens de " + std::string(colecao) + " devem ser uma lista.");

  // Converte tudo antes de apagar o que está gravado: uma linha ruim não deixa a coleção pela
  // metade (e a sessão ainda é desfeita por quem chamou).
  std::vector<std::vector<std::pair<std::string, Valor>>> novos;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const Json& linha = linhas[i];
    if (!linha.is_object()) recusar("Linha " + std::to_string(i + 1) + " inválida em " + std::string(colecao) + ".");
    std::vector<std::pair<std::string, Valor>> vals;
    bool descartar = false;
    for (const std::string& nome : f.campos) {
      const Coluna& col = *t.coluna(nome);
      const Json crua = linha.contains(nome) ? linha[nome] : Json();
      const bool vazia = crua.is_null() || (crua.is_string() && texto::aparar(crua.get<std::string>()).empty());
      Valor v = Nulo{};
      if (nome == f.campo_posicao && vazia) {
        v = static_cast<int64_t>(i);
      } else if (!vazia) {
        Campo campo{.nome = nome, .rotulo = nome};
        switch (col.tipo) {
          case TipoColuna::Decimal: campo.tipo = "decimal"; break;
          case TipoColuna::Inteiro: campo.tipo = "inteiro"; break;
          case TipoColuna::Booleano: campo.tipo = "booleano"; break;
          case TipoColuna::Data:
          case TipoColuna::Instante: campo.tipo = "data"; break;
          case TipoColuna::Texto: campo.tipo = "texto"; break;
        }
        try {
          // As linhas filhas leem números pela mesma regra da página que o formulário.
          v = para_coluna(campo, converter(campo, crua), destino(col));
        } catch (const CadastroInvalidoError&) {
          recusar("Linha " + std::to_string(i + 1) + " de " + std::string(colecao) +
                  ": valor inválido em " + nome + ".");
        }
      }
      if (nome == f.campo_exigido && nulo(v)) descartar = true;
      vals.emplace_back(nome, std::move(v));
    }
    if (!descartar) novos.push_back(std::move(vals));
  }

  for (auto& antigo : s.consulta(f.modelo).onde(f.chave_pai, "=", pai.id()).todos()) s.excluir(antigo);
  s.flush();
  for (auto& vals : novos) {
    Registro filho = s.novo(f.modelo);
    filho.definir(f.chave_pai, pai.id());
    // Nulo numa linha nova deixa o padrão da coluna entrar na inserção (unidade "un", preço 0).
    for (auto& [nome, v] : vals)
      if (!nulo(v)) filho.definir(nome, v);
  }
}

}  // namespace detail

std::vector<RegistroCompleto> listar(Sessao& s, const Cadastro& c, std::string_view filtro,
                                     bool incluir_inativos, const MapaFilhos& fm) {
  const Tabela& t = modelos::tabela(c.modelo);
  auto q = s.consulta(c.modelo);
  // Um filtro só de brancos é filtro nenhum: mostra tudo, também os registros sem valor nos
  // campos de busca.
  const std::string termo = texto::aparar(filtro);
  if (!termo.empty() && !c.campos_busca.empty()) filtrar(q, c.campos_busca, termo);
  if (!incluir_inativos && t.coluna("ativo")) q.onde("ativo", "=", true);
  // Sem ordem declarada vale a ordem de gravação, dita explicitamente (o SQLite não a promete).
  q.ordenar(c.ordenar_por.empty() ? std::string("id") : c.ordenar_por);
  return completar(s, c, q.todos(), fm);
}

std::vector<RegistroCompleto> listar(Sessao& s, std::string_view chave, std::string_view filtro,
                                     bool incluir_inativos) {
  return listar(s, obter_cadastro(chave), filtro, incluir_inativos);
}

RegistroCompleto obter(Sessao& s, const Cadastro& c, int64_t registro_id, const MapaFilhos& fm) {
  auto r = registro_id > 0 ? s.obter(c.modelo, registro_id) : std::nullopt;
  if (!r) recusar(NAO_ENCONTRADO);
  return std::move(completar(s, c, {*r}, fm).front());
}

RegistroCompleto obter(Sessao& s, std::string_view chave, int64_t registro_id) {
  return obter(s, obter_cadastro(chave), registro_id);
}

void conferir_referencia(Sessao& s, const Campo& campo, int64_t id, std::string_view modelo) {
  if (!campo.referencia) return;
  const std::string& ref = *campo.referencia;
  std::string tabela = ref, papel;
  if (ref.rfind("pessoas:", 0) == 0) {
    tabela = "pessoas";
    papel = ref.substr(8);
  } else if (ref != "pessoas" && ref != "produtos") {
    // A chave é a de um cadastro; sem cadastro com ela (entrada montada fora do catálogo de
    // cadastros), vale a tabela que o esquema declara para a coluna.
    const auto& todos = cadastros();
    auto it = std::find_if(todos.begin(), todos.end(), [&](const Cadastro& k) { return k.chave == ref; });
    const Coluna* col = modelos::tabela(modelo).coluna(campo.nome);
    if (it != todos.end()) tabela = it->modelo;
    else if (col && !col->referencia.empty()) tabela = col->referencia;
    else throw ErroInterno("Referência desconhecida em " + campo.nome + ": " + ref);
  }
  // O registro apontado pode morar no outro arquivo (o usuário, na instalação, aponta para um
  // grupo da empresa): a leitura vai ao arquivo da tabela apontada.
  std::optional<Sessao> outra;
  if (modelos::tabela_global(tabela) != modelos::tabela_global(modelo))
    outra.emplace(modelos::tabela_global(tabela) ? database::nova_sessao_global() : database::nova_sessao());
  Sessao& leitura = outra ? *outra : s;
  std::optional<Registro> r = leitura.obter(tabela, id);
  if (!r) recusar(campo.rotulo + ": o registro escolhido não existe.");
  if (!papel.empty()) {
    const Tabela& t = modelos::tabela(tabela);
    // O papel vira nome de coluna só depois de conferido no catálogo.
    if (!t.coluna("e_" + papel)) throw ErroInterno("Papel desconhecido em " + campo.nome + ": " + papel);
    if (!r->booleano("e_" + papel))
      recusar(campo.rotulo + ": \u201C" + r->texto("nome_razao_social") + "\u201D não está cadastrado como " +
              papel + ".");
  }
}

RegistroCompleto salvar(Sessao& s, const Cadastro& c, const Json& dados, const MapaFilhos& fm) {
  if (!dados.is_object()) recusar("Dados inválidos para " + c.singular + ".");
  const Tabela& t = modelos::tabela(c.modelo);
  try {
    // 1. Novo ou existente.
    const int64_t id = detail::id_dos_dados(dados, NAO_ENCONTRADO);
    const bool novo = id == 0;

    // 2 e 3. Conversão campo a campo, na ordem do formulário; a primeira falha encerra.
    Convertidos valores;
    for (const Campo& campo : c.campos) {
      if (campo.somente_leitura) continue;
      const bool presente = dados.contains(campo.nome);
      if (!novo && !presente) continue;
      // Senha gravada não volta à página; o formulário devolvido com ela vazia a mantém.
      if (!novo && campo.tipo == "senha" && !campo.virtual_ && presente &&
          nulo(converter(Campo{.nome = campo.nome, .rotulo = campo.rotulo}, dados[campo.nome])))
        continue;
      Valor v = converter(campo, presente ? dados[campo.nome] : valor_json(campo.padrao));
      if (!campo.virtual_) {
        const Coluna* col = t.coluna(campo.nome);
        if (!col) throw ErroInterno("Campo sem coluna em " + c.chave + ": " + campo.nome);
        v = para_coluna(campo, std::move(v), detail::destino(*col));
      }
      if (novo && campo.obrigatorio) {
        auto* txt = std::get_if<std::string>(&v);
        if (nulo(v) || (txt && txt->empty())) recusar("O campo " + campo.rotulo + " é obrigatório.");
      }
      valores.emplace(campo.nome, std::move(v));
    }

    // A transação de escrita começa antes das leituras que decidem (duplicidades, contadores).
    s.iniciar_escrita();

    // 4. O registro: o gravado, ou um novo que só entra na sessão depois de validado.
    std::optional<Registro> gravado;
    if (!novo) {
      gravado = s.obter(c.modelo, id);
      if (!gravado) recusar(NAO_ENCONTRADO);
    }
    // Rascunho fora da sessão: as consultas das regras fazem flush da sessão, e um valor ainda
    // não validado (um login repetido) não pode chegar ao banco antes da mensagem da regra.
    Registro r = Registro::criar(t);
    if (gravado)
      for (size_t i = 0; i < t.colunas.size(); ++i)
        if (t.colunas[i].nome != "id") r.definir(t.colunas[i].nome, gravado->valor(static_cast<int>(i)));

    // 5. Só os campos do cadastro são escritos; virtuais ficam para as regras.
    for (const Campo& campo : c.campos) {
      auto it = valores.find(campo.nome);
      if (it == valores.end() || campo.virtual_) continue;
      const Coluna& col = *t.coluna(campo.nome);
      if (nulo(it->second)) {
        if (novo) continue;  // o padrão declarado entra na inserção
        r.definir(campo.nome, detail::nulo_para_coluna(campo, col));
      } else {
        r.definir(campo.nome, it->second);
      }
    }

    // 6 e 7. Regras da entrada.
    if (c.regras_especificas) c.regras_especificas(s, r, valores, id);
    if (c.validar_regras) c.validar_regras(r, id);

    // Referências novas ou trocadas apontam para um registro que existe (e, em pessoas:{papel},
    // com o papel); depois das regras da entrada, que podem dizer isso com palavras próprias. A já gravada não é conferida de novo: o registro apontado pode ter sido
    // apagado depois, e isso não impede de corrigir o resto do cadastro.
    for (const Campo& campo : c.campos) {
      auto it = valores.find(campo.nome);
      if (it == valores.end() || campo.virtual_ || campo.tipo != "referencia") continue;
      const auto* novo_id = std::get_if<int64_t>(&it->second);
      if (!novo_id) continue;
      const auto* antigo = gravado ? std::get_if<int64_t>(&gravado->valor(campo.nome)) : nullptr;
      if (antigo && *antigo == *novo_id) continue;
      conferir_referencia(s, campo, *novo_id, c.modelo);
    }

    // O rascunho vai ao registro da sessão.
    Registro alvo = gravado ? *gravado : r;
    if (gravado) {
      for (size_t i = 0; i < t.colunas.size(); ++i)
        if (t.colunas[i].nome != "id") gravado->definir(t.colunas[i].nome, r.valor(static_cast<int>(i)));
    } else {
      s.adicionar(r);
    }
    s.flush();

    // 8. Coleções filhas mencionadas nos dados.
    for (const std::string& nome : c.filhos)
      if (dados.contains(nome)) detail::aplicar_filhos(s, c, alvo, nome, dados[nome], fm);

    // 9.
    s.commit();
    return obter(s, c, alvo.id(), fm);
  } catch (...) {
    s.rollback();
    throw;
  }
}

RegistroCompleto salvar(Sessao& s, std::string_view chave, const Json& dados) {
  return salvar(s, obter_cadastro(chave), dados);
}

RegistroCompleto definir_ativo(Sessao& s, std::string_view chave, int64_t registro_id, bool ativo) {
  return definir_ativo(s, obter_cadastro(chave), registro_id, ativo);
}

RegistroCompleto definir_ativo(Sessao& s, const Cadastro& c, int64_t registro_id, bool ativo,
                               const MapaFilhos& fm) {
  try {
    s.iniciar_escrita();
    RegistroCompleto rc = obter(s, c, registro_id, fm);
    if (!modelos::tabela(c.modelo).coluna("ativo"))
      recusar("Este cadastro não possui status ativo/inativo.");
    rc.registro.definir("ativo", ativo);
    s.commit();
    return rc;
  } catch (...) {
    s.rollback();
    throw;
  }
}

std::optional<std::string> uso_que_impede_exclusao(Sessao& s, std::string_view modelo,
                                                   int64_t registro_id,
                                                   const std::set<std::string>& possuidos) {
  // Só tabelas do mesmo arquivo: entre a instalação e a empresa não há chave estrangeira.
  const bool global = modelos::tabela_global(modelo);
  for (const Tabela& t : modelos::catalogo()) {
    if (possuidos.count(t.nome) || modelos::tabela_global(t.nome) != global) continue;
    for (const Coluna& col : t.colunas) {
      if (col.referencia != modelo) continue;
      auto q = s.consulta(t.nome).onde(col.nome, "=", registro_id);
      if (t.nome == modelo) q.onde("id", "<>", registro_id);
      int64_t n = q.contar();
      if (n == 0) continue;
      std::string quem = t.nome;
      for (const Cadastro& outro : cadastros())
        if (outro.modelo == t.nome) { quem = outro.titulo; break; }
      if (quem == t.nome) std::replace(quem.begin(), quem.end(), '_', ' ');
      if (quem.rfind("Gerenciar ", 0) == 0) quem = quem.substr(10);
      return "Não é possível excluir: este registro é usado em " + quem + " (" +
             std::to_string(n) + (n == 1 ? " registro)." : " registros).");
    }
  }
  return std::nullopt;
}

void excluir(Sessao& s, const Cadastro& c, int64_t registro_id, const MapaFilhos& fm) {
  try {
    s.iniciar_escrita();
    RegistroCompleto rc = obter(s, c, registro_id, fm);
    if (!c.recusa_exclusao.empty()) recusar(c.recusa_exclusao);
    // Quem ainda aponta para o registro, pelas referências que o catálogo declara; os filhos
    // possuídos saem junto e não contam.
    std::set<std::string> possuidos;
    for (const std::string& nome : c.filhos) possuidos.insert(obter_filho(c.chave + "." + nome, fm).modelo);
    if (auto uso = uso_que_impede_exclusao(s, c.modelo, registro_id, possuidos)) recusar(*uso);
    for (const std::string& nome : c.filhos) {
      const Filho& f = obter_filho(c.chave + "." + nome, fm);
      for (auto& filho : s.consulta(f.modelo).onde(f.chave_pai, "=", registro_id).todos()) s.excluir(filho);
    }
    s.excluir(rc.registro);
    s.commit();
  } catch (...) {
    s.rollback();
    throw;
  }
}

void excluir(Sessao& s, std::string_view chave, int64_t registro_id) {
  excluir(s, obter_cadastro(chave), registro_id);
}

namespace detail {

bool terminal_na_lista(std::string_view lista, int64_t terminal_id) {
  const std::string alvo = std::to_string(terminal_id);
  size_t ini = 0;
  while (ini <= lista.size()) {
    size_t fim = lista.find(',', ini);
    if (fim == std::string_view::npos) fim = lista.size();
    std::string pedaco = texto::aparar(lista.substr(ini, fim - ini));
    if (!pedaco.empty() && pedaco == alvo) return true;
    ini = fim + 1;
  }
  return false;
}

}  // namespace detail

std::vector<Registro> formas_pagamento_do_terminal(Sessao& s, std::optional<int64_t> terminal_id) {
  // Os meios de pagamento são o cadastro "formas_pagamento"; a tabela vem da entrada.
  const Cadastro& c = obter_cadastro("formas_pagamento");
  std::vector<Registro> saida;
  for (auto& r : s.consulta(c.modelo).onde("ativo", "=", true).ordenar("ordem").todos()) {
    // "Todos" cobre também os terminais cadastrados depois, sem mexer no meio de pagamento.
    if (r.texto("escopo") == "Todos" ||
        (terminal_id && detail::terminal_na_lista(r.texto("terminais"), *terminal_id)))
      saida.push_back(r);
  }
  return saida;
}

Json opcoes_referencia(Sessao& s, std::string_view referencia) {
  Json itens = Json::array();
  const std::string ref(referencia);
  if (ref == "pessoas" || ref.rfind("pessoas:", 0) == 0) {
    const Tabela* t = modelos::procurar_tabela("pessoas");
    if (!t) recusar("Cadastro desconhecido: " + ref);
    auto q = s.consulta("pessoas").onde("ativo", "=", true);
    if (ref != "pessoas") {
      const std::string papel = ref.substr(8);
      // O papel vira nome de coluna só depois de conferido no catálogo.
      if (papel.empty() || !t->coluna("e_" + papel)) recusar("Papel desconhecido: " + papel);
      q.onde("e_" + papel, "=", true);
    }
    for (auto& p : q.ordenar("nome_razao_social").todos())
      itens.push_back(Json{{"id", p.id()}, {"rotulo", p.texto("nome_razao_social")}});
    return itens;
  }
  if (ref == "produtos") {
    if (!modelos::procurar_tabela("produtos")) recusar("Cadastro desconhecido: " + ref);
    for (auto& p : s.consulta("produtos").onde("ativo", "=", true).ordenar("descricao").todos())
      itens.push_back(Json{{"id", p.id()},
                           {"rotulo", p.texto("codigo_barras") + " — " + p.texto("descricao")}});
    return itens;
  }
  const Cadastro& c = obter_cadastro(ref);
  const Tabela& t = modelos::tabela(c.modelo);
  const bool tem_rotulo = t.coluna(c.campo_rotulo) != nullptr;
  for (auto& rc : listar(s, c, "", false)) {
    std::string rotulo = tem_rotulo ? detail::como_texto(rc.registro.valor(c.campo_rotulo))
                                    : std::to_string(rc.registro.id());
    itens.push_back(Json{{"id", rc.registro.id()}, {"rotulo", rotulo}});
  }
  return itens;
}

Json esquema_json(const Cadastro& c) {
  Json campos = Json::array();
  for (const auto& campo : c.campos) campos.push_back(campo_json(campo));
  Json j = Json::object();
  j["titulo"] = c.titulo;
  j["singular"] = c.singular;
  j["campo_rotulo"] = c.campo_rotulo;
  j["campos"] = std::move(campos);
  j["colunas"] = c.colunas;
  j["filhos"] = c.filhos;
  // Só a entrada que não exclui diz isso; as demais seguem com o esquema de sempre.
  if (!c.recusa_exclusao.empty()) j["exclui"] = false;
  return j;
}

Json esquema_filhos_json(const Cadastro& c, const MapaFilhos& fm) {
  Json lista = Json::array();
  for (const std::string& nome : c.filhos) {
    const Filho& f = obter_filho(c.chave + "." + nome, fm);
    Json campos = Json::array();
    for (const Campo& campo : f.grade) campos.push_back(campo_json(campo));
    // A posição a página não devolve: a linha vale pela ordem em que vai, e uma posição antiga
    // repetiria a de uma linha nova depois de uma remoção.
    lista.push_back(Json{{"nome", nome}, {"rotulo", f.rotulo.empty() ? nome : f.rotulo},
                         {"campos", std::move(campos)}, {"posicao", f.campo_posicao}});
  }
  return lista;
}

Json registro_json(const Cadastro& c, const RegistroCompleto& rc, const MapaFilhos& fm) {
  const Registro& r = rc.registro;
  const Tabela& t = r.tabela();
  Json j = Json::object();
  j["id"] = r.id();
  for (const auto& campo : c.campos) {
    // Segredos não voltam à página: o formulário mostra a senha vazia e gravar vazio a mantém.
    if (campo.tipo == "senha" || !t.coluna(campo.nome)) {
      j[campo.nome] = nullptr;
    } else {
      j[campo.nome] = valor_json(r.valor(campo.nome));
    }
  }
  if (t.coluna("ativo")) j["ativo"] = valor_json(r.valor("ativo"));
  for (const std::string& nome : c.filhos) {
    const Filho& f = obter_filho(c.chave + "." + nome, fm);
    Json lista = Json::array();
    auto it = rc.filhos.find(nome);
    if (it != rc.filhos.end())
      for (const Registro& filho : it->second) {
        Json fj = Json::object();
        for (const std::string& campo : f.campos) fj[campo] = valor_json(filho.valor(campo));
        lista.push_back(std::move(fj));
      }
    j[nome] = std::move(lista);
  }
  return j;
}

}  // namespace quelta::cadastro
