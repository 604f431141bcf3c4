// Operações da janela: minimizar, fechar e a leitura da confirmação de fechamento. Nenhuma pede
// login e nenhuma responde o dicionário de resultado: a página só espera a promessa resolver.
#include "api/areas.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

void operacoes_janela(Operacoes& t) {
  t.registrar({
      .nome = "minimizar",
      .livre = true,
      .corpo = [](Chamada& c) -> Json {
        if (janela::Janela* j = c.estado.janela.load()) j->minimizar();
        return nullptr;
      },
  });
  t.registrar({
      .nome = "fechar",
      .livre = true,
      .corpo = [](Chamada& c) -> Json {
        // A confirmação vem antes da destruição: o tratador de fechamento que a janela chama ao
        // ser destruída já precisa ver o sinal verdadeiro para deixar fechar.
        c.estado.fechamento_confirmado.store(true);
        if (janela::Janela* j = c.estado.janela.load()) j->destruir();
        return nullptr;
      },
  });
  t.registrar({
      .nome = "fechamento_confirmado",
      .livre = true,
      .corpo = [](Chamada& c) -> Json { return c.estado.fechamento_confirmado.load(); },
  });
}

}  // namespace quelta::api
