// Peças da tabela de operações: argumentos, regras de ação, respostas e a verificação de acesso.
#include "api/operacao.hpp"

#include <cmath>
#include <limits>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"
#include "core/database/database.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace us = usuario_service;

// ---- Argumentos -------------------------------------------------------------------------------------

const Json& Argumentos::operator[](std::string_view nome) const {
  // A static null gives missing names something to refer to after the call returns, so an absent
  // argument and an explicit null read the same to callers.
  static const Json NULO = nullptr;
  auto it = valores_.find(nome);
  return it == valores_.end() ? NULO : it->second;
}

std::string Argumentos::texto(std::string_view nome) const {
  const Json& v = (*this)[nome];
  if (v.is_null()) return "";
  if (!v.is_string())
    throw ArgumentoInvalidoError("O argumento '" + std::string(nome) + "' deve ser um texto.");
  return v.get<std::string>();
}

std::optional<int64_t> Argumentos::inteiro_opcional(std::string_view nome) const {
  const Json& v = (*this)[nome];
  auto invalido = [&] {
    return ArgumentoInvalidoError("O argumento '" + std::string(nome) +
                                  "' deve ser um número inteiro.");
  };
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) {
    // The JSON library stores non-negative integers as unsigned, so 9223372036854775808 would turn
    // negative in get<int64_t>(). It is refused here instead.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
      throw invalido();
    return v.get<int64_t>();
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The finite test comes before the cast because casting NaN or infinity to an integer is
    // undefined. The 9.0e15 limit sits just below 2^53, where every whole number still has an
    // exact double: 5.0 gives 5, 5.5 throws.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) throw invalido();
    return static_cast<int64_t>(d);
  }
  if (v.is_string()) {
    std::string s = texto::aparar(v.get<std::string>());
    // Blank text counts as absent, like null, so an empty form field does not raise a type error.
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '-') ? 1 : 0;
    // At most 18 digits after the sign: int64_t holds any such value, so stoll below cannot
    // overflow. A lone "-" stops here, and the digit loop refuses "+5" and "1 2".
    if (i == s.size() || s.size() - i > 18) throw invalido();
    for (size_t k = i; k < s.size(); ++k)
      if (s[k] < '0' || s[k] > '9') throw invalido();
    return std::stoll(s);
  }
  // Booleans, arrays and objects end up here; true is not taken as 1.
  throw invalido();
}

int64_t Argumentos::inteiro(std::string_view nome) const {
  std::optional<int64_t> v = inteiro_opcional(nome);
  // Missing, null and blank all become "é obrigatório", while a wrong type has already thrown its
  // own message in inteiro_opcional.
  if (!v)
    throw ArgumentoInvalidoError("O argumento '" + std::string(nome) + "' é obrigatório.");
  return *v;
}

// ---- Regras de ação ---------------------------------------------------------------------------------

std::optional<std::string> texto_aparado(const Json& valor) {
  if (valor.is_null()) return std::nullopt;
  if (!valor.is_string()) throw ArgumentoInvalidoError("O argumento deve ser um texto.");
  std::string t = texto::aparar(valor.get<std::string>());
  if (t.empty()) return std::nullopt;
  return t;
}

Dominio chaves_de_catalogo(std::function<std::string(std::string_view)> canonico,
                           std::function<std::vector<std::string>()> todos) {
  // An absent argument reaches canonico as "", so the catalogue decides whether to refuse it. This
  // normalizer never returns an empty optional, which means quando_ausente in acao_com_argumento
  // has no effect with this domain.
  return {[canonico = std::move(canonico)](const Json& v) -> std::optional<std::string> {
            std::optional<std::string> t = texto_aparado(v);
            return canonico(t ? texto::minusculas(*t) : std::string());
          },
          std::move(todos)};
}

RegraAcao acao_fixa(std::string acao) {
  return {[acao](Argumentos&) -> std::optional<std::string> { return acao; },
          [acao]() -> std::optional<std::vector<std::string>> { return std::vector<std::string>{acao}; }};
}

// With prefix "pessoas:" and the default domain, " cliente " yields "pessoas:cliente" and the
// argument is rewritten as "cliente". When it is absent and quando_ausente is "cliente", the
// action is the same but the stored argument is null, so the body must apply that default itself.
RegraAcao acao_com_argumento(std::string prefixo, std::string parametro, Dominio dominio,
                             std::optional<std::string> quando_ausente) {
  auto montar = [prefixo, parametro, normalizar = dominio.normalizar,
                 quando_ausente](Argumentos& a) -> std::optional<std::string> {
    // The normalizer returns its own string, so the entry it was read from can be overwritten
    // next. If it throws, the argument stays as it came.
    std::optional<std::string> nome = normalizar(a[parametro]);
    // O corpo passa a ler o valor normalizado (null quando ausente), o mesmo que a guarda nomeou.
    a.definir(parametro, nome ? Json(*nome) : Json(nullptr));
    if (nome) return prefixo + *nome;
    if (quando_ausente) return prefixo + *quando_ausente;
    throw ArgumentoInvalidoError("Informe o argumento '" + parametro + "'.");
  };
  auto nomes = [prefixo, todos = dominio.todos,
                quando_ausente]() -> std::optional<std::vector<std::string>> {
    // An empty optional means the names cannot be enumerated, which differs from a list with no
    // names.
    if (!todos) return std::nullopt;
    std::vector<std::string> r;
    for (const std::string& n : todos()) r.push_back(prefixo + n);
    if (quando_ausente) r.push_back(prefixo + *quando_ausente);
    return r;
  };
  return {std::move(montar), std::move(nomes), std::move(parametro)};
}

// ---- Tabela ------------------------------------------------------------------------------------------

bool Operacao::nomeia(const std::exception& e) const {
  // Matching goes through dynamic_cast, so naming a base type covers its descendants:
  // erro<ValorInvalidoError>() also accepts ArgumentoInvalidoError.
  for (const TipoErro& t : erros)
    if (t.casa(e)) return true;
  return false;
}

void Operacoes::registrar(Operacao op) {
  if (!op.corpo) throw ErroInterno("Operação da ponte sem corpo: " + op.nome);
  if (indice_.count(op.nome)) throw ErroInterno("Operação da ponte registrada duas vezes: " + op.nome);
  // The size before push_back is the position the operation will take, and the name must be copied
  // before op is moved. Positions stay valid when the vector grows, but reordering or renaming
  // entries through todas() would break the index.
  indice_.emplace(op.nome, lista_.size());
  lista_.push_back(std::move(op));
}

const Operacao* Operacoes::procurar(std::string_view nome) const {
  auto it = indice_.find(nome);
  // The pointer goes into lista_, so a later registrar may invalidate it; look operations up only
  // once the table is complete.
  return it == indice_.end() ? nullptr : &lista_[it->second];
}

const std::optional<database::Registro>& Chamada::operador() {
  // The flag is separate from the optional so that "no operator" is remembered too and the
  // database is read at most once per successful lookup. A guard that already has the record
  // supplies it through guardar_operador.
  if (!operador_lido_) guardar_operador(ler_operador(autenticado_.get()));
  return operador_;
}

std::optional<std::string> Chamada::perguntar_onde_salvar(const std::string& sugestao) const {
  return janela::perguntar_onde_salvar(estado.janela.load(), sugestao);
}

// ---- Respostas ---------------------------------------------------------------------------------------

Json resposta_ok(Json chaves) {
  Json r = Json::object();
  r["ok"] = true;
  // Anything that is not an object, such as null or an array, is dropped and the answer is just
  // {"ok": true}.
  if (chaves.is_object())
    for (auto& [k, v] : chaves.items()) r[k] = v;
  return r;
}

// A mesma montagem de resposta_ok: as chaves do serviço vêm depois de "ok" e prevalecem.
Json mesclar(const Json& servico) { return resposta_ok(servico); }

Json resposta_erro(const std::string& mensagem) {
  Json r = Json::object();
  r["ok"] = false;
  r["erro"] = mensagem;
  return r;
}

Json resposta_cancelada() {
  Json r = Json::object();
  r["ok"] = false;
  r["cancelado"] = true;
  return r;
}

Json erro_acesso(const std::exception& e) {
  Json r = resposta_erro(e.what());
  // Só a falta de login manda a página de volta à tela de entrada. Uma autorização recusada
  // deriva de PermissaoNegadaError e por isso nunca cai aqui como login: o operador segue.
  if (dynamic_cast<const AutenticacaoError*>(&e) != nullptr)
    r["requer_login"] = true;
  else
    r["sem_permissao"] = true;
  return r;
}

Json erro_troca_de_senha_pendente() {
  Json r = resposta_erro("Troque a sua senha do primeiro acesso antes de continuar.");
  r["requer_troca_senha"] = true;
  return r;
}

std::vector<int64_t> lista_de_ids(const Json& lista, const char* mensagem) {
  if (!lista.is_array()) throw ArgumentoInvalidoError(mensagem);
  std::vector<int64_t> r;
  for (const Json& v : lista) {
    // Each item passes through a temporary Argumentos to reuse the rules of inteiro_opcional: [1,
    // "2", 3.0] gives 1, 2, 3. Order and duplicates are kept, and an empty list gives an empty
    // result.
    Argumentos a;
    a.definir("id", v);
    // Um id que não é inteiro recusa a lista inteira com a mensagem da lista.
    int64_t i = 0;
    try {
      const std::optional<int64_t> lido = a.inteiro_opcional("id");
      // A null or blank item is an absent value to inteiro_opcional, but inside a list it has no
      // meaning and is refused.
      if (!lido) throw ArgumentoInvalidoError(mensagem);
      i = *lido;
    } catch (const ArgumentoInvalidoError&) {
      // The original message would mention an argument 'id' that belongs only to the temporary, so
      // the caller's message replaces it.
      throw ArgumentoInvalidoError(mensagem);
    }
    r.push_back(i);
  }
  return r;
}

std::optional<std::string> formatar_cnpj(const std::optional<std::string>& cnpj) {
  if (!cnpj || cnpj->empty()) return std::nullopt;
  std::string d = texto::apenas_digitos(*cnpj);
  // With another digit count the text returns exactly as received, punctuation included.
  // "12345678000190" becomes "12.345.678/0001-90".
  if (d.size() != 14) return *cnpj;
  return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
         d.substr(12, 2);
}

std::optional<database::Registro> ler_operador(const Operador* operador) {
  if (operador == nullptr) return std::nullopt;
  database::Sessao g = database::nova_sessao_global();
  std::optional<database::Registro> u = g.obter("usuarios", operador->id);
  if (!u || u->texto("uuid") != operador->uuid) return std::nullopt;
  return u;
}

std::shared_ptr<const Operador> operador_de(const database::Registro& usuario) {
  // Only the identity is kept, in an immutable object: a login or logout swaps the shared pointer
  // while running calls keep the one they started with.
  return std::make_shared<const Operador>(Operador{usuario.id(), usuario.texto("uuid")});
}

void exigir_acao(const std::optional<database::Registro>& operador,
                 const std::optional<std::string>& acao) {
  // Login is checked before the action, so an operation without a rule still requires an operator.
  if (!operador) throw AutenticacaoError("Faça login para continuar.");
  if (!acao) return;
  std::optional<std::string> chave = us::chave_da_acao(*acao);
  auto alternativas = us::alternativas_da_acao(*acao);
  // An action with neither a key nor alternatives is open to every logged-in operator; restricting
  // a new one requires an entry in the service's map.
  if (!chave && !alternativas) return;
  database::Sessao empresa = database::nova_sessao();
  us::GrupoResolvido grupo = us::grupo_do_usuario(empresa, operador->id());
  // A direct key takes precedence: when it exists, the alternatives are not consulted.
  if (chave) {
    us::exigir(operador, us::ESCOPO_VEVAZO, *chave, grupo);
    return;
  }
  // Ação composta: basta a chave de uma das formas específicas.
  for (std::string_view alt : *alternativas)
    if (us::pode(operador, us::ESCOPO_VEVAZO, *us::chave_da_acao(alt), grupo)) return;
  // The refusal names the key of the first alternative, so their order affects what is reported.
  // The list must not be empty and each alternative must have its own key, since both are
  // dereferenced unchecked.
  throw PermissaoNegadaError(std::string(us::ESCOPO_VEVAZO),
                             *us::chave_da_acao(alternativas->front()));
}

}  // namespace quelta::api
