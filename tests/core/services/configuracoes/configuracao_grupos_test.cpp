// Grupos de configuração: a linha única criada na leitura, a gravação de cada grupo com as suas
// regras, as senhas que nunca voltam e as recusas que não mudam nada.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using namespace quelta::sistema;

namespace {

// The tests save configuration groups as a page would send them, then read them back to check
// normalisation, refusals and defaults. Each helper opens its own session, so a saved value is
// checked from outside the session that wrote it. Groups may share a row, as "empresa" and
// "parametros" do, and saves within a test build on one another, so the order of the cases
// matters. The last test needs no fixture and looks at the declared schema alone.
class Config : public cadastro_apoio::Banco {
 protected:
  Json ler(const char* chave) {
    auto s = empresa();
    return ler_configuracao(s, chave);
  }
  // Gives the refusal message, or an empty string when the save goes through, which lets one table
  // hold both outcomes.
  std::string salvar(const char* chave, const Json& dados) {
    auto s = empresa();
    return MENSAGEM_DE(salvar_configuracao(s, chave, dados));
  }
  // Valor gravado, lido direto da linha (senhas incluídas).
  Valor gravado(const char* chave, const char* coluna) {
    auto s = empresa();
    // Goes to the column itself because ler_configuracao returns passwords blank, so the JSON
    // cannot show whether one was stored.
    return registro_unico(s, obter_configuracao(chave)).valor(coluna);
  }
};

}  // namespace

TEST_F(Config, LeituraCriaALinhaComOsPadroes) {
  Json e = ler("empresa");
  EXPECT_EQ(e["razao_social"], "Minha Empresa");
  EXPECT_EQ(e["crt"], 1);
  // The keys are collected to check their order: razao_social must come first although crt
  // precedes it alphabetically. Json therefore has to keep the declared order of the fields
  // instead of sorting them.
  std::vector<std::string> chaves;
  for (auto it = e.begin(); it != e.end(); ++it) chaves.push_back(it.key());
  EXPECT_EQ(chaves.front(), "razao_social");
  EXPECT_EQ(chaves.back(), "senha_certificado");
  EXPECT_EQ(chaves.size(), obter_configuracao("empresa").campos.size());
  auto s = empresa();
  // Reading "empresa" has just created the row, and this count makes sure there is exactly one.
  EXPECT_EQ(s.consulta("empresas").contar(), 1);
  EXPECT_EQ(ler("parametros")["serie_nfe"], 1);  // a mesma linha, sem criar outra
  EXPECT_EQ(s.consulta("empresas").contar(), 1);
  Json email = ler("email");
  EXPECT_EQ(email["smtp_porta"], 587);
  EXPECT_EQ(email["nome_remetente"], "Quelta Sistema");
  EXPECT_EQ(ler("sincronizacao")["porta"], 5432);
  EXPECT_EQ(ler("impressora")["colunas"], 48);
  EXPECT_EQ(ler("agendamento_backup")["reter_ultimos"], 30);
  EXPECT_EQ(MENSAGEM_DE(ler("nada")), "Configuração desconhecida: nada");
}

TEST_F(Config, GravacaoERecusasPorGrupo) {
  // Several cases sit just outside a limit: series 1000 against 999, 1441 minutes against 1440, 19
  // columns against 20. The backup rules depend on "ativo": switched off, an empty list of times
  // is accepted; switched on, it needs a folder and at least one valid time.
  struct Caso {
    const char* chave;
    Json dados;
    const char* mensagem;  // vazio = grava
  } casos[] = {
      {"personalizacao", Json{{"cor_primaria", "#12345"}}, "Informe a cor no formato #RRGGBB."},
      {"personalizacao", Json{{"cor_primaria", "#12345G"}}, "Informe a cor no formato #RRGGBB."},
      {"personalizacao", Json{{"cor_primaria", "  #1e3a5f "}}, ""},
      {"agendamento_backup", Json{{"ativo", false}, {"horarios", ""}}, ""},
      {"agendamento_backup", Json{{"ativo", true}, {"diretorio_destino", "/b"}, {"horarios", "08:00, 25:00"}},
       "Horário inválido: 25:00 (use HH:mm)."},
      {"agendamento_backup", Json{{"ativo", true}, {"diretorio_destino", " "}, {"horarios", "08:00"}},
       "Informe o diretório de destino do backup."},
      {"agendamento_backup", Json{{"ativo", true}, {"diretorio_destino", "/b"}, {"horarios", " "}},
       "Informe ao menos um horário."},
      {"agendamento_backup", Json{{"reter_ultimos", "0"}}, "Manter os últimos não pode ser menor que 1."},
      {"agendamento_backup",
       Json{{"ativo", true}, {"diretorio_destino", "/b"}, {"horarios", "08:00,7:30"},
            {"dias_semanais", Json::array({"Segunda", "Quarta"})}},
       ""},
      {"parametros", Json{{"ambiente_nfe", "3"}}, "Valor inválido em Ambiente: 3"},
      {"parametros", Json{{"serie_nfe", "1000"}}, "Série não pode ser maior que 999."},
      {"parametros", Json{{"proximo_numero_nfe", "0"}}, "Próximo número não pode ser menor que 1."},
      {"parametros", Json{{"aliquota_credito_sn", "1000"}}, "Crédito SN (%) tem valor numérico inválido."},
      {"parametros", Json{{"rbt12", "-5"}}, "RBT12 (R$) não pode ser negativo."},
      {"parametros", Json{{"ambiente_nfe", "1"}, {"anexo", "3"}, {"rbt12", "1.234,565"}, {"serie_nfe", ""}}, ""},
      {"empresa", Json{{"razao_social", "  "}}, "O campo Razão social é obrigatório."},
      {"empresa", Json{{"cnpj", "123.456"}}, "CNPJ deve ter 14 dígitos."},
      {"empresa", Json{{"uf", "SPX"}}, "UF deve ter no máximo 2 caracteres."},
      {"empresa", Json{{"cidade", "Campinas"}, {"cnpj", "12.345.678/0001-95"}}, ""},
      {"email", Json{{"smtp_porta", "70000"}}, "Porta não pode ser maior que 65535."},
      {"email", Json{{"smtp_porta", "12.0"}}, "Porta deve ser um número inteiro."},
      {"impressora", Json{{"colunas", 19}}, "Colunas do papel não pode ser menor que 20."},
      {"impressora", Json{{"modelo", "13"}}, "Valor inválido em Modelo: 13"},
      {"impressora", Json{{"modelo", "3"}, {"copias", 2}}, ""},
      {"pix", Json{{"psp", "sicoob"}}, ""},
      {"pix", Json{{"psp", "Nubank"}}, "Valor inválido em Provedor (PSP): Nubank"},
      {"sincronizacao", Json{{"intervalo_minutos", "1441"}},
       "Sincronizar a cada (minutos) não pode ser maior que 1440."},
      {"sincronizacao", Json{{"ultimo_erro", "forjado"}, {"ultima_sincronizacao", "2020-01-01"}, {"host", "h"}}, ""},
  };
  // The cases run from top to bottom on the same database, and the readings below see their
  // combined effect. A refused case that wrote something would show up there.
  for (const auto& c : casos) EXPECT_EQ(salvar(c.chave, c.dados), c.mensagem) << c.chave << " " << c.dados.dump();

  // Saved as "  #1e3a5f ": blanks are trimmed and the letters go to upper case.
  EXPECT_EQ(ler("personalizacao")["cor_primaria"], "#1E3A5F");
  Json ag = ler("agendamento_backup");
  EXPECT_EQ(ag["horarios"], "08:00,07:30");  // gravado como o agendador recebe
  // The days were sent as a JSON array and are stored as one text joined by commas.
  EXPECT_EQ(ag["dias_semanais"], "Segunda,Quarta");
  EXPECT_EQ(ag["reter_ultimos"], 30);  // a recusa não mudou nada
  Json p = ler("parametros");
  EXPECT_EQ(p["ambiente_nfe"], 1);      // select guardado como inteiro
  EXPECT_EQ(p["anexo"], 3);
  EXPECT_EQ(p["serie_nfe"], 1);         // esvaziado: volta o padrão declarado
  // "1.234,565" is read with the dot for thousands and the comma for decimals, giving 1234.565.
  // The tie goes up to 1234.57; rounding to the even digit would give 1234.56.
  EXPECT_DOUBLE_EQ(p["rbt12"].get<double>(), 1234.57);
  Json e = ler("empresa");
  EXPECT_EQ(e["cidade"], "Campinas");
  EXPECT_EQ(e["razao_social"], "Minha Empresa");  // só o que veio mudou
  EXPECT_EQ(e["cnpj"], "12345678000195");
  EXPECT_EQ(ler("impressora")["modelo"], 3);
  // Sent as "sicoob": the option is matched without regard to case and stored in its declared
  // spelling.
  EXPECT_EQ(ler("pix")["psp"], "Sicoob");
  Json sinc = ler("sincronizacao");
  EXPECT_TRUE(sinc["ultimo_erro"].is_null());  // somente leitura nunca vem da página
  EXPECT_TRUE(sinc["ultima_sincronizacao"].is_null());
  // The host came in the same save as the two read-only fields, so those are dropped silently
  // without refusing the rest.
  EXPECT_EQ(sinc["host"], "h");
  // CNPJ alfanumérico em maiúsculas e sem pontuação; dígitos que não conferem gravam com aviso.
  struct Cnpj {
    const char* digitado;
    const char* gravado;
    const char* aviso;
  } cnpjs[] = {
      {"12.abc.345/01de-35", "12ABC34501DE35", ""},
      {"12.345.678/0001-95", "12345678000195", ""},
      {"12.345.678/0001-96", "12345678000196", "CNPJ com dígitos verificadores inválidos; confira o número."},
  };
  for (const Cnpj& c : cnpjs) {
    auto s = empresa();
    auto r = salvar_configuracao(s, "empresa", Json{{"cnpj", c.digitado}});
    // ler opens another session while s is still open, so the save must already be visible outside
    // the session that made it.
    EXPECT_EQ(ler("empresa")["cnpj"], c.gravado);
    // The warning is worked out from the saved record and is separate from refusals: the number
    // ending in 96 is stored and still warned about.
    EXPECT_EQ(aviso_configuracao("empresa", r), c.aviso) << c.digitado;
  }
  // Without punctuation this still has 14 characters, but the last two must be digits. The X in
  // the final position is refused with the same message as a wrong length.
  EXPECT_EQ(salvar("empresa", Json{{"cnpj", "12.ABC.345/01DE-3X"}}), "CNPJ deve ter 14 dígitos.");
  // CNPJ vazio apaga.
  EXPECT_EQ(salvar("empresa", Json{{"cnpj", ""}}), "");
  // Erasing stores null, not an empty text.
  EXPECT_TRUE(ler("empresa")["cnpj"].is_null());
}

TEST_F(Config, SegredosNuncaVoltamEVazioMantem) {
  struct Segredo {
    const char* grupo;
    const char* campo;
  } segredos[] = {{"email", "smtp_senha"},
                  {"pix", "client_secret"},
                  {"sincronizacao", "senha"},
                  {"empresa", "senha_certificado"},
                  {"parametros", "csc"}};
  for (const auto& g : segredos) {
    // The blanks around the password are trimmed, as the direct reading of the column shows two
    // lines below.
    EXPECT_EQ(salvar(g.grupo, Json{{g.campo, " s3gr3d0 "}}), "") << g.campo;
    EXPECT_EQ(ler(g.grupo)[g.campo], "") << g.campo;
    EXPECT_EQ(std::get<std::string>(gravado(g.grupo, g.campo)), "s3gr3d0") << g.campo;
    // O formulário volta inteiro com a senha vazia: a gravada fica.
    Json form = ler(g.grupo);
    // An empty password means "keep", unlike an empty CNPJ, which erases, or an empty series,
    // which restores the default. This also proves that a group can be saved back exactly as it
    // was read.
    EXPECT_EQ(salvar(g.grupo, form), "") << g.campo << " " << form.dump();
    EXPECT_EQ(std::get<std::string>(gravado(g.grupo, g.campo)), "s3gr3d0") << g.campo;
  }
}

TEST_F(Config, RecusaEhSistemaInvalidoESemMudanca) {
  salvar("email", Json{{"smtp_host", "smtp.a"}});
  auto s = empresa();
  // The host is valid and the port is not. The whole save must be refused, since writing field by
  // field would leave smtp.b behind.
  EXPECT_THROW(salvar_configuracao(s, "email", Json{{"smtp_host", "smtp.b"}, {"smtp_porta", "x"}}),
               SistemaInvalidoError);
  EXPECT_EQ(ler("email")["smtp_host"], "smtp.a");
  auto s2 = empresa();
  // No colour has been saved yet, so the default constant must come back.
  EXPECT_EQ(cor_primaria(s2), COR_PRIMARIA_PADRAO);
  salvar("personalizacao", Json{{"cor_primaria", "#abcdef"}});
  // A new session is used so that the reading does not rest on anything s2 has already loaded.
  auto s3 = empresa();
  EXPECT_EQ(cor_primaria(s3), "#ABCDEF");
}

TEST(ConfigEsquema, TelasEEsquema) {
  EXPECT_EQ(grupo_da_configuracao("email"), std::vector<std::string>{"email"});
  // The company screen gathers seven groups, while "email" opened by itself brings only its own.
  // The eighth group counted below is agendamento_backup, which is not part of the company screen.
  EXPECT_EQ(grupo_da_configuracao("empresa"),
            (std::vector<std::string>{"empresa", "parametros", "email", "pix", "sincronizacao",
                                      "personalizacao", "impressora"}));
  EXPECT_EQ(configuracoes().size(), 8u);
  Json e = esquema_configuracao("email");
  std::vector<std::string> chaves;
  for (auto it = e.begin(); it != e.end(); ++it) chaves.push_back(it.key());
  // The order of the schema keys is compared too, not just their presence.
  EXPECT_EQ(chaves, (std::vector<std::string>{"titulo", "aba", "grupo_da_aba", "grupo", "campos", "dias_semana"}));
  EXPECT_EQ(e["titulo"], "Configuração de E-mail (SMTP)");
  EXPECT_EQ(e["aba"], "E-mail");
  EXPECT_EQ(e["grupo_da_aba"], "Sistema");
  EXPECT_EQ(e["campos"][0]["aba"], "E-mail");
  // The day names carry no accents ("Terca", "Sabado"). Comparing the dump pins both the spelling
  // and the order, with Sunday first.
  EXPECT_EQ(e["dias_semana"].dump(), R"(["Domingo","Segunda","Terca","Quarta","Quinta","Sexta","Sabado"])");
  Json imp = esquema_configuracao("impressora");
  // Fields and options are picked by position, so a field declared before the third one in
  // "impressora" would shift these checks.
  EXPECT_EQ(imp["campos"][2]["opcoes"].size(), 13u);
  EXPECT_EQ(imp["campos"][2]["opcoes"][1]["rotulo"], "ESC/POS — Epson e compatíveis");
  Json emp = esquema_configuracao("empresa");
  EXPECT_EQ(emp["campos"][0]["grupo"], "Cadastro");
  EXPECT_EQ(emp["campos"][0]["aba"], "Empresa");
  // The tab belongs to the field, not to the group: "empresa" starts in the Empresa tab and ends
  // in Certificado.
  EXPECT_EQ(emp["campos"].back()["aba"], "Certificado");
  // The backup schedule has no tabs, and its fields say so with an empty text.
  EXPECT_EQ(esquema_configuracao("agendamento_backup")["campos"][0]["aba"], "");
  EXPECT_EQ(MENSAGEM_DE(esquema_configuracao("x")), "Configuração desconhecida: x");
}
