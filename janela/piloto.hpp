// Roda a janela com um "piloto": a thread que chama faz o laço da interface e o piloto, noutra
// thread, age sobre a janela só pelos métodos que aceitam qualquer thread (avaliar, destruir).
// Serve aos testes de tela e aos benchmarks que dirigem a página como um usuário.
//
//   quelta::janela::rodar_com_piloto(*janela, [&] { ... js(*janela, "...") ... });
//
// Quando o piloto termina, a janela é destruída; a função volta depois de o laço acabar e o
// piloto ter saído. Exceções do piloto não passam daqui: `ao_falhar` recebe a mensagem.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "janela/janela.hpp"

namespace quelta::janela {

inline void rodar_com_piloto(Janela& janela, const std::function<void()>& piloto,
                             const std::function<void(const std::string&)>& ao_falhar = nullptr) {
  std::atomic<bool> fim{false};
  std::thread t([&] {
    try {
      piloto();
    } catch (const std::exception& e) {
      if (ao_falhar) ao_falhar(e.what());
    }
    janela.destruir();
    fim = true;
  });
  janela.executar();
  // O laço acabou (janela destruída); o piloto pode ainda estar conferindo o que sobrou.
  while (!fim) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
}

}  // namespace quelta::janela
