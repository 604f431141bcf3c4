// Regras próprias de algumas entradas. Os nomes de coluna são os das tabelas dessas entradas; a
// verificação de partida do catálogo não os alcança, por isso cada regra lê só o que a sua
// tabela declara.
#include "core/services/cadastros/cadastro_regras.hpp"

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace quelta::cadastro::regras {

namespace {

[[noreturn]] void recusar(const std::string& m) { throw CadastroInvalidoError(m); }

// Zero ou menos conta como nada informado: quantidade e pontos abaixo de um, desconto ou valor
// negativo não são uma promoção (o ponto de venda dividiria por zero ou daria acréscimo).
bool tem_numero(const Registro& r, std::string_view coluna) {
  if (r.nulo(coluna)) return false;
  const Valor& v = r.valor(coluna);
  if (auto* i = std::get_if<int64_t>(&v)) return *i >= 1;
  if (auto* d = std::get_if<Decimal>(&v)) return d->sinal() > 0;
  return true;
}

std::optional<std::string> texto_convertido(const Convertidos& valores, std::string_view nome) {
  auto it = valores.find(nome);
  if (it == valores.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

}  // namespace

void validar_promocoes(const Registro& r, int64_t) {
  auto inicio = r.instante("inicio_em");
  auto fim = r.instante("fim_em");
  if (inicio && fim && *fim < *inicio) recusar("O fim da vigência não pode ser anterior ao início.");
  const std::string tipo = r.texto("tipo");
  if (tipo == "LevePagueMenos") {
    if (!tem_numero(r, "quantidade_leva") || !tem_numero(r, "quantidade_paga"))
      recusar("Informe as quantidades de 'Leve' e 'Pague'.");
    if (r.inteiro("quantidade_paga") >= r.inteiro("quantidade_leva"))
      recusar("A quantidade paga deve ser menor que a levada.");
  } else if (tipo == "DescontoProduto") {
    if (!tem_numero(r, "desconto_percentual") && !tem_numero(r, "desconto_valor"))
      recusar("Informe o desconto em percentual ou em reais.");
  } else if (tipo == "DescontoCruzado") {
    if (r.nulo("produto_condicao_id") || r.nulo("produto_beneficio_id"))
      recusar("Informe o produto de condição e o beneficiado.");
  } else if (tipo == "Fidelidade") {
    if (!tem_numero(r, "valor_por_ponto") && !tem_numero(r, "pontos_concedidos"))
      recusar("Informe o valor por ponto ou os pontos concedidos.");
  }
}

void validar_contratos(const Registro& r, int64_t) {
  // Sem início (contrato novo que não o informou) a data entra na inserção como o instante da
  // criação; então o fim é comparado com esse instante, que é o que ficará gravado.
  auto inicio = r.instante("data_inicio");
  auto fim = r.instante("data_fim");
  if (fim) {
    Instante base = inicio ? *inicio : agora_utc();
    if (*fim < base) recusar("A data de fim não pode ser anterior à de início.");
  }
  if (r.booleano("automacao_ativa") && r.nulo("servico_id"))
    recusar("Automação exige um serviço de NFS-e.");
}

void validar_categorias(const Registro& r, int64_t id) {
  if (id != 0 && r.inteiro_ou_nulo("categoria_pai_id") == id)
    recusar("Uma categoria não pode ser pai dela mesma.");
}

void validar_bens_imobilizados(const Registro& r, int64_t) {
  if (r.decimal("valor_icms_credito").sinal() <= 0)
    recusar("O ICMS a creditar deve ser maior que zero.");
  if (r.booleano("encerrado") && r.nulo("data_encerramento")) recusar("Informe a data do encerramento.");
}

void normalizar_terminal(Sessao& s, Registro& r, const Convertidos&, int64_t id) {
  const std::string ident = texto::maiusculas(texto::aparar(r.texto("identificador")));
  r.definir("identificador", ident);
  auto q = s.consulta("terminais").onde("identificador", "=", ident);
  if (id) q.onde("id", "<>", id);
  if (q.existe()) recusar("Já existe terminal com o identificador " + ident + ".");
}

void exigir_terminais_selecionados(Sessao& s, Registro& r, const Convertidos&, int64_t) {
  if (r.texto("escopo") != "Selecionar") return;
  const int64_t cadastrados = s.consulta("terminais").contar();
  if (cadastrados == 0)
    recusar("Cadastre um PDV antes de restringir a forma de pagamento a PDVs selecionados.");
  for (const Registro& t : s.consulta("terminais").colunas({"id"}).todos())
    if (detail::terminal_na_lista(r.texto("terminais"), t.id())) return;
  recusar("Marque ao menos um PDV ou escolha Todos os PDVs.");
}

void normalizar_usuario(Sessao& s, Registro& r, const Convertidos& valores, int64_t id) {
  const std::string login = texto::minusculas(texto::aparar(r.texto("login")));
  if (login.empty()) recusar("O campo Login é obrigatório.");
  r.definir("login", login);
  // O registro sendo gravado não é duplicata de si mesmo; a comparação é a mesma da autenticação
  // (minúsculas Unicode), porque logins antigos podem ter sido gravados com maiúsculas.
  if (usuario_service::usuario_por_login(s, login, id)) recusar("O login '" + login + "' já está em uso.");
  const auto senha = texto_convertido(valores, "senha");
  if (senha && !senha->empty()) {
    if (texto::comprimento(*senha) < 4) recusar("A senha deve ter ao menos 4 caracteres.");
    r.definir("senha_hash", usuario_service::gerar_hash_senha(*senha));
  } else if (id == 0) {
    recusar("Informe a senha do novo usuário.");
  }
}

}  // namespace quelta::cadastro::regras
